/*
 * Builds OpenSSL BIOs over a memory buffer, over a caller's bytes, or over a vek::IIO stream. For
 * a stream, CreateIoBioMethod fills a method table with the callbacks below, and MakeBioFromIo
 * leaves one reference to the stream in the BIO's data pointer. OpenSSL calls back with the BIO
 * alone, so StreamOf gets the stream from there, and freeing the BIO runs IoBioDestroy, which
 * gives the reference back.
 */
#include "crypto/bio.h"

#include <climits>

#include "vek/error/check.h"

namespace wirehub::crypto {
namespace {

constexpr int kNotReady = 0;
constexpr int kStreamFailed = -1;

vek::IIO* StreamOf(BIO* bio) {
    return bio && BIO_get_init(bio) ? static_cast<vek::IIO*>(BIO_get_data(bio)) : nullptr;
}

int IoBioDestroy(BIO* bio) {
    if (!bio)
        return 0;
    if (auto* stream = static_cast<vek::IIO*>(BIO_get_data(bio)))
        stream->Release();
    return 1;
}

// Turns a stream call into the result of a BIO callback: the byte count, or -1 when the stream
// fails. A request for 4096 bytes that yields 100 returns 100. The length is checked before the
// cast, as a negative one would become a huge unsigned count.
template <auto Operation, class Byte>
int Transfer(BIO* bio, Byte* buffer, int length) {
    vek::IIO* stream = StreamOf(bio);
    if (!stream || !buffer || length <= 0)
        return kNotReady;
    std::uint32_t count = 0;
    const vek::result_t result = (stream->*Operation)(buffer, static_cast<std::uint32_t>(length), count);
    return vek::Failed(result) ? kStreamFailed : static_cast<int>(count);
}

constexpr auto IoBioRead = Transfer<&vek::IIO::Read, char>;
constexpr auto IoBioWrite = Transfer<&vek::IIO::Write, const char>;

long IoBioCtrl(BIO* bio, int command, long, void*) {
    vek::IIO* stream = StreamOf(bio);
    if (!stream)
        return kNotReady;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    switch (command) {
    case BIO_CTRL_RESET:
        return vek::Failed(stream->Seek(vek::SeekOrigin::kBegin, 0, position)) ? kStreamFailed : 1;
    case BIO_CTRL_EOF:
        if (vek::Failed(stream->GetSize(size)) || vek::Failed(stream->Tell(position)))
            return kStreamFailed;
        return position == size;
    default:
        return 0;
    }
}

}  // namespace

BioPtr MakeMemoryBio() {
    BioPtr bio(BIO_new(BIO_s_mem()));
    VEK_CHECK(bio, "BIO_new failed");
    return bio;
}

BioPtr MakeReadingBio(vek::bytes_view_t bytes) {
    VEK_CHECK(bytes.size() < INT_MAX, "bio write failed");
    // BIO_new_mem_buf refuses a null pointer, which an empty view may hold, so empty input reads
    // from a literal instead.
    BioPtr bio(bytes.empty() ? BIO_new_mem_buf("", 0) : BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    VEK_CHECK(bio, "bio write failed");
    return bio;
}

// The view points into the BIO's own buffer: it ends with the BIO, and a later write may move the
// text.
vek::string_view_t MemoryBioText(BIO* bio) {
    char* text = nullptr;
    const long length = BIO_get_mem_data(bio, &text);
    return length > 0 ? vek::string_view_t(text, static_cast<std::size_t>(length)) : vek::string_view_t();
}

IoBioMethod CreateIoBioMethod() {
    // OpenSSL has only some 128 indexes to give, and a method is made for every download.
    static const int type = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK;
    IoBioMethod method(BIO_meth_new(type, "BIO from vek::IIO"));
    VEK_CHECK(method);
    VEK_CHECK(BIO_meth_set_destroy(method.get(), IoBioDestroy));
    VEK_CHECK(BIO_meth_set_read(method.get(), IoBioRead));
    VEK_CHECK(BIO_meth_set_write(method.get(), IoBioWrite));
    VEK_CHECK(BIO_meth_set_ctrl(method.get(), IoBioCtrl));
    return method;
}

BioPtr MakeBioFromIo(const IoBioMethod& method, vek::IIO* stream) {
    BioPtr bio(BIO_new(method.get()));
    if (bio) {
        BIO_set_data(bio.get(), vek::objptr_t(stream).detach());
        BIO_set_init(bio.get(), 1);
    }
    return bio;
}

}  // namespace wirehub::crypto
