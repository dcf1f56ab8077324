#pragma once

#include <vek/containers.h>
#include <vek/io.h>

#include "crypto/handles.h"

namespace wirehub::crypto {

/// An empty BIO that keeps what is written to it.
BioPtr MakeMemoryBio();

/// A BIO that reads `bytes` where they are; they must outlive it.
BioPtr MakeReadingBio(vek::bytes_view_t bytes);

/// What a memory BIO holds.
vek::string_view_t MemoryBioText(BIO* bio);

/// The kind of BIO whose bytes go to and come from a vek::IIO. It must outlive its BIOs.
using IoBioMethod = platform::UniqueHandle<BIO_METHOD, BIO_meth_free>;

IoBioMethod CreateIoBioMethod();

/// A BIO that holds a reference on `stream`, or null.
BioPtr MakeBioFromIo(const IoBioMethod& method, vek::IIO* stream);

}  // namespace wirehub::crypto
