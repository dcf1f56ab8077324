#pragma once

#include <curl/curl.h>

#include <new>

#include "platform/unique_handle.h"

namespace wirehub::http_client {

using CurlMulti = platform::UniqueHandle<CURLM, curl_multi_cleanup>;
using CurlEasy = platform::UniqueHandle<CURL, curl_easy_cleanup>;
using CurlUrl = platform::UniqueHandle<CURLU, curl_url_cleanup>;
using CurlText = platform::UniqueHandle<char, curl_free>;

/// Lines for an option that takes a list. libcurl sees what is appended after it was given a list that was not empty.
class CurlList {
public:
    void Append(const char* line) {
        curl_slist* const head = curl_slist_append(m_head.get(), line);
        if (!head)
            throw std::bad_alloc();
        if (!m_head)
            m_head.reset(head);
    }

    curl_slist* get() const noexcept { return m_head.get(); }

private:
    platform::UniqueHandle<curl_slist, curl_slist_free_all> m_head;
};

/// libcurl 7.88 hands what it reads of an HTTP/2 connection, up to 32 KiB at a time, to the transfer's receive buffer,
/// after whatever part of a head came with it. A DATA frame that no longer fits there holds nghttp2 back before the
/// frame's end, and so the end of its stream waits for the connection's next bytes: an answer without a length whose
/// last frame that was would wait until the time-out. Room for a read and a head of 16 KiB keeps it from happening,
/// and for one of 40 KiB when little of the body comes with it. libcurl frees the buffer when a transfer ends, unless
/// the connection still carries others, and refuses to size a handle anew while it holds one. It stays below 64 KiB,
/// the size at which a free makes the heap consolidate and hand memory back to the system.
inline constexpr long kReceiveBufferBytes = 48 * 1024;

/// The libcurl objects of one attempt.
class CurlHandles {
public:
    /// Throws when libcurl has no handle to give.
    CurlHandles();
    /// Over an easy handle that is as new: fresh, or reset, with its receive buffer of kReceiveBufferBytes.
    explicit CurlHandles(CurlEasy easy) noexcept;
    CurlHandles(CurlHandles&&) noexcept = default;
    CurlHandles& operator=(CurlHandles&&) = delete;

    /// Gives up the easy handle, which no longer refers to the share or to the pinned addresses. Its other options
    /// still name the lists, which go with these handles: it must be reset before it is used again.
    CurlEasy Release() && noexcept;

    CURL* Easy() const noexcept { return m_easy.get(); }

    /// Throws when libcurl refuses: a transfer must not run with some of its options missing.
    template <class Value>
    void Set(CURLoption option, Value value) {
        if constexpr (!std::is_pointer_v<Value> && !std::is_null_pointer_v<Value>)
            static_assert(sizeof(Value) == sizeof(long));
        if (const CURLcode code = curl_easy_setopt(Easy(), option, value); code != CURLE_OK)
            ThrowRefused(option, code);
    }

    /// Sets an option that gives libcurl a password or a key. libcurl copies it for the transfer, and only a clean-up
    /// frees every copy: these handles' easy handle is not kept for another attempt.
    template <class Value>
    void SetSecret(CURLoption option, Value value) {
        m_holdsSecrets = true;
        Set(option, value);
    }

    bool HoldsSecrets() const noexcept { return m_holdsSecrets; }

    /// Adds an entry of CURLOPT_RESOLVE, in a name cache that no other attempt shares.
    void PinAddresses(const char* entry);

    CurlList& Headers() noexcept { return m_headers; }

private:
    [[noreturn]] static void ThrowRefused(CURLoption option, CURLcode code);

    bool m_holdsSecrets = false;
    CurlList m_headers;
    CurlList m_pinnedAddresses;
    platform::UniqueHandle<CURLSH, curl_share_cleanup> m_nameCache;
    CurlEasy m_easy;  ///< Goes first: it refers to the others.
};

/// The versions of libcurl and its libraries. Use it in place of curl_version, which starts the LDAP library, and that
/// waits for a name server to learn the machine's own name.
const curl_version_info_data& GetCurlVersions() noexcept;

/// A number that libcurl knows about a transfer, or 0.
long GetCurlNumber(CURL* easy, CURLINFO what) noexcept;

/// A size that libcurl knows about a transfer, or -1.
curl_off_t GetCurlSize(CURL* easy, CURLINFO what) noexcept;

/// A text that libcurl knows about a transfer, or an empty one. It belongs to the handle.
const char* GetCurlText(CURL* easy, CURLINFO what) noexcept;

}  // namespace wirehub::http_client
