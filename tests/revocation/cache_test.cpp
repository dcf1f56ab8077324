/*
 * Drives the cache of certificate answers and CRLs through its interface, over files in a
 * temporary folder that the fixture owns. Open makes a new cache object over the same host, so
 * what a test finds after a second Open has outlived the first object. A list is stored in two
 * steps: Download writes it through a CachedCrlIo into the folder that the cache names, and
 * StoreCRLFile commits it. The current time is passed to the cache as an argument, which keeps
 * expiry, eviction and throttling exact. Two tests fork, to kill a process inside a store and to
 * let two processes share one storage.
 */
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wirehub/http_feature_flags.h>

#include <random>
#include <set>

#include "host/file_storage.h"
#include "revocation/cache/cached_crl_io.h"
#include "revocation/cache/cert_revoke_cache.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "vek/text/utf.h"

namespace wirehub::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using vek::AsBytes;

// A fixed moment: chrono's year is 365.2425 days, so 50 of them are 18262.125 days, which ends
// early on 1 January 2020.
constexpr auto kNow = vek::datetime::kUnixEpoch + std::chrono::years(50);

/// A storage that spares the disk a thousand flushes.
class MemoryStorage final : public vek::Implements<vek::IKeyValueStorage> {
public:
    vek::result_t GetValue(vek::bytes_view_t key, vek::bytes_t& value) override {
        const auto found = m_values.find(vek::ToBytes(key));
        if (found == m_values.end())
            return vek::kNotFound;
        value = found->second;
        return vek::kOk;
    }

    vek::result_t SetValue(vek::bytes_view_t key, vek::bytes_view_t value) override {
        m_values[vek::ToBytes(key)] = vek::ToBytes(value);
        return vek::kOk;
    }

    // erase returns how many entries went, so deleting an absent key reports kNotFound instead of
    // success.
    vek::result_t DeleteValue(vek::bytes_view_t key) override {
        return m_values.erase(vek::ToBytes(key)) != 0 ? vek::kOk : vek::kNotFound;
    }

private:
    // Holds its own copies of keys and values, as the views passed in need not outlive the call.
    // There is no lock, so it suits a test that stores from one thread.
    std::map<vek::bytes_t, vek::bytes_t> m_values;
};

class RevocationCache : public testing::Test {
protected:
    vek::objptr_t<ICertRevokeCache> Open() const {
        return vek::MakeObject<revocation::CertRevokeCacheInKeyValueStorage>(host.Locator());
    }

    // Leaves the content written but uncommitted. The returned object must live until StoreCRLFile
    // has run; as a temporary in the argument list, with get() called on it, it lives to the end
    // of the full expression, which is just long enough.
    vek::objptr_t<revocation::CachedCrlIo> Download(ICertRevokeCache& cache, std::string_view content) const {
        vek::wstring_t folder;
        EXPECT_OK(cache.GetCrlFilesLocation(folder));
        auto file = vek::MakeObject<revocation::CachedCrlIo>(host.Locator(), folder);
        std::uint32_t written = 0;
        EXPECT_OK(file->Write(content.data(), content.size(), written));
        return file;
    }

    // Must stay above host, which is built from its path; members are destroyed in reverse order,
    // so the folder also outlasts the host.
    TempDir data;
    TestHost host{{.dataDir = data.Path()}};
    vek::bytes_t response;
    vek::wstring_t path;
    CrlCacheItem item;
};

// The first scope fills the cache and lets the object go; a second object must then give the same
// entries. The list's fields come from two calls: content, expiry, tag and age from the second
// store, the creation time from UpdateCRLStartTime.
TEST_F(RevocationCache, AnswersAndCrlsOutliveTheObject) {
    const auto abandoned = data.Write("crls/tmp/abandoned", "x");
    // Aged by a day, so that it looks like the rest of a download whose process is long gone. The
    // check of crls/tmp below requires that the cache has cleared it away.
    fs::last_write_time(abandoned, fs::file_time_type::clock::now() - 24h);
    {
        const auto cache = Open();
        EXPECT_RESULT(cache->FindCertificateStatus(AsBytes("id"), response, item), vek::kNotFound);
        EXPECT_RESULT(cache->FindCRLFile("abc", path, item), vek::kFileNotFound);
        EXPECT_OK(cache->StoreCertificateStatus(AsBytes("id"), AsBytes("answer"), kNow + 1h, kNow, "tag", 60));
        EXPECT_OK(cache->StoreCRLFile("abc", kNow + 1h, kNow, "old", 1, Download(*cache, "old list").get()));
        EXPECT_OK(cache->StoreCRLFile("abc", kNow + 2h, kNow, "new", 2, Download(*cache, "new list").get()));
        // Moves the creation time on by one second; the empty last argument leaves the other
        // fields compared below as the second store set them.
        EXPECT_OK(cache->UpdateCRLStartTime("abc", kNow + 1s, {}));
        // The returned object is dropped at once, without a commit, and must take its temporary
        // file with it.
        Download(*cache, "never committed");
    }
    EXPECT_TRUE(fs::is_empty(data / "crls/tmp"));

    const auto cache = Open();
    ASSERT_OK(cache->FindCertificateStatus(AsBytes("id"), response, item));
    EXPECT_EQ(std::tuple(vek::AsText(response), item.m_validTill, item.m_creationTime, item.m_etag, item.m_maxAge),
              std::tuple("answer", kNow + 1h, kNow, "tag", 60u));
    ASSERT_OK(cache->FindCRLFile("abc", path, item));
    const fs::path file = vek::text::Utf16ToUtf8(path);
    // A list's file is named by the SHA-256 digest of its URL in lower-case hex, and this is the
    // digest of abc.
    EXPECT_EQ(file, data / "crls/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(std::tuple(ReadFile(file), item.m_validTill, item.m_creationTime, item.m_etag, item.m_maxAge),
              std::tuple("new list", kNow + 2h, kNow + 1s, "new", 2u));

    EXPECT_OK(cache->DeleteCRLFile("abc"));
    EXPECT_OK(cache->DeleteCertificateStatus(AsBytes("id")));
    // Deleting a list must remove its file as well as its index entry.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_RESULT(cache->FindCertificateStatus(AsBytes("id"), response, item), vek::kNotFound);
}

// Entry n expires n seconds after kNow, so the lowest numbers go first. Answers are capped at
// 1000: storing 1000 evicts 0 and storing 1001 evicts 1, which leaves 2 as the oldest. Lists are
// capped at 100: storing list 100 evicts list 0, and list 1 stays.
TEST_F(RevocationCache, FullIndexEvictsWhatExpiresFirstEvenIfItsDataIsGone) {
    const auto storage = vek::MakeObject<MemoryStorage>();
    host.Locator()->Register<vek::IKeyValueStorage>(storage);
    const auto cache = Open();
    for (int number = 0; number < 1002; ++number) {
        // Takes the data of answer 0 away behind the cache's back, just before the store that has
        // to evict it. The index entry must go although there is nothing left to delete, or the
        // full index could take no more.
        if (number == 1000)
            storage->DeleteValue(AsBytes("0"));
        const std::string id = std::to_string(number);
        ASSERT_OK(cache->StoreCertificateStatus(AsBytes(id), AsBytes("answer"), kNow + 1s * number, kNow, {}, 0));
        if (number <= 100) {
            EXPECT_OK(cache->StoreCRLFile(id, kNow + 1s * number, kNow, {}, 0, Download(*cache, id).get()));
        }
    }
    EXPECT_RESULT(cache->FindCertificateStatus(AsBytes("1"), response, item), vek::kNotFound);
    EXPECT_OK(cache->FindCertificateStatus(AsBytes("2"), response, item));
    EXPECT_RESULT(cache->FindCRLFile("0", path, item), vek::kFileNotFound);
    EXPECT_OK(cache->FindCRLFile("1", path, item));
}

/// What a store of the entry `number` writes, long enough that a torn write shows.
std::string ContentOf(int number) {
    std::string content;
    // Stops at the first length of 4096 or more: 4096 bytes for 7, 4098 for 10. The text follows
    // from the number alone, so a reader can rebuild it and compare the whole.
    while (content.size() < 4096)
        content += std::to_string(number) + ' ';
    return content;
}

// In each round a child stores entries without end until a timer kills it. The parent then opens
// the same files and accepts an entry that is whole or missing, but not one that is torn. The
// files are carried from round to round, so damage from one kill would still be there in the next.
TEST_F(RevocationCache, ProcessKilledInAStoreLeavesAUsableCache) {
    // This and kCrls lie above the caps of 1000 answers and 100 lists, so stores that run far
    // enough also evict.
    constexpr int kAnswers = 1100;
    constexpr int kCrls = 120;
    // Ids wrap, and the content follows the wrapped id: number 1105 stores answer 5 and list 25
    // with the contents of 5 and 25. Whichever round wrote an entry last, the parent knows what it
    // must hold.
    const auto store = [this](ICertRevokeCache& cache, int number) {
        const std::string id = std::to_string(number % kAnswers);
        return vek::Succeeded(cache.StoreCertificateStatus(AsBytes(id), AsBytes(ContentOf(number % kAnswers)),
                                                           kNow + 1s * number, kNow, {}, 0)) &&
               vek::Succeeded(cache.StoreCRLFile(std::to_string(number % kCrls), kNow + 1s * number, kNow, {}, 0,
                                                 Download(cache, ContentOf(number % kCrls)).get()));
    };
    // A fixed seed repeats the same series of delays in each run, though not the exact place where
    // a kill lands.
    std::mt19937 random(1);
    for (int round = 0, next = 0; round < 8; ++round, next += 40) {
        // The interval stays zero, so the timer fires once, 1 to 30 ms after it is set.
        const itimerval timer{.it_value = {.tv_usec = std::uniform_int_distribution(1'000, 30'000)(random)}};
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        // The child must not return into the test framework: it leaves by _exit when a store
        // fails, or by the signal. The timer starts after the first store has succeeded, so every
        // round adds at least one complete answer.
        if (child == 0) {
            const auto cache = Open();
            for (int number = next;; ++number) {
                if (!store(*cache, number))
                    ::_exit(1);
                // The signal ends the process wherever it is, as a power cut or a kill would.
                if (number == next)
                    ::setitimer(ITIMER_REAL, &timer, nullptr);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that gave up because a store failed exits with 1, is not signaled, and fails
        // here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "round " << round << ": " << status;

        const auto cache = Open();
        int found = 0;
        for (int number = 0; number < kAnswers; ++number) {
            const vek::result_t result = cache->FindCertificateStatus(AsBytes(std::to_string(number)), response, item);
            ASSERT_TRUE(result == vek::kOk || result == vek::kNotFound) << number << ": " << result;
            ASSERT_TRUE(vek::Failed(result) || vek::AsText(response) == ContentOf(number)) << number;
            found += result == vek::kOk;
        }
        for (int number = 0; number < kCrls; ++number) {
            const vek::result_t result = cache->FindCRLFile(std::to_string(number), path, item);
            ASSERT_TRUE(result == vek::kOk || result == vek::kFileNotFound || result == vek::kNotFound) << number;
            ASSERT_TRUE(vek::Failed(result) || ReadFile(vek::text::Utf16ToUtf8(path)) == ContentOf(number)) << number;
        }
        EXPECT_NE(found, 0) << "round " << round;
        // Reading is not enough: after the kill the cache must also accept new entries and give
        // them back.
        ASSERT_OK(cache->StoreCertificateStatus(AsBytes("after"), AsBytes("answer"), kNow + 1h, kNow, {}, 0));
        ASSERT_OK(cache->StoreCRLFile("after", kNow + 1h, kNow, {}, 0, Download(*cache, "list").get()));
        ASSERT_OK(cache->FindCertificateStatus(AsBytes("after"), response, item));
        ASSERT_OK(cache->FindCRLFile("after", path, item));
    }
}

// Two children store at the same time under ids of their own, a0 to a119 and b0 to b119. If one
// process wrote back an index that it had read before the other's change, the other's entry would
// be missing at the end.
TEST_F(RevocationCache, ProcessesSharingTheStorageLoseNoEntry) {
    constexpr int kAnswers = 120;
    constexpr int kCrls = 12;
    const auto count = [](const fs::path& folder) {
        return std::ranges::count_if(fs::directory_iterator(folder),
                                     [](const fs::directory_entry& entry) { return entry.is_regular_file(); });
    };
    // Each process keeps its lists in the default folder, or in one that it names.
    for (const bool listsApart : {false, true}) {
        SCOPED_TRACE(listsApart ? "lists apart" : "lists together");
        // The loop runs twice over one temporary folder, so the files of the first pass must go,
        // or they would spoil the counts. remove_all accepts a folder that does not exist.
        for (const char* folder : {"storage", "crls", "crls-a", "crls-b"})
            fs::remove_all(data / folder);
        const auto listsOf = [&](const std::string& name) { return data / (listsApart ? "crls-" + name : "crls"); };
        const auto open = [&](const std::string& name) {
            auto cache = Open();
            if (listsApart) {
                EXPECT_OK(vek::TryQueryInterface<ICertRevokeCacheConstruct>(cache.get())
                              ->Construct(vek::text::Utf8ToUtf16(listsOf(name).native())));
            }
            return cache;
        };
        // Runs in a child, whose gtest failures the parent would not see, so success is gathered
        // in one flag and travels as the exit code.
        const auto run = [&](const std::string& name) {
            const auto cache = open(name);
            bool stored = true;
            for (int number = 0; number < kAnswers; ++number) {
                const std::string id = name + std::to_string(number);
                stored &= vek::Succeeded(
                    cache->StoreCertificateStatus(AsBytes(id), AsBytes(ContentOf(number)), kNow + 1h, kNow, {}, 0));
                // 120 / 12 is 10, so the numbers 0, 10 and so on up to 110 store a list as well.
                if (number % (kAnswers / kCrls) == 0)
                    stored &= vek::Succeeded(
                        cache->StoreCRLFile(id, kNow + 1h, kNow, {}, 0, Download(*cache, ContentOf(number)).get()));
            }
            return stored;
        };
        // Both children are started before either is waited for; waiting inside the first loop
        // would run them one after the other.
        std::vector<pid_t> children;
        for (const char* name : {"a", "b"}) {
            const pid_t child = ::fork();
            ASSERT_NE(child, -1);
            if (child == 0)
                ::_exit(run(name) ? 0 : 1);
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        for (const char* name : {"a", "b"}) {
            const auto cache = open(name);
            for (int number = 0; number < kAnswers; ++number) {
                const std::string id = name + std::to_string(number);
                ASSERT_OK(cache->FindCertificateStatus(AsBytes(id), response, item)) << id;
                if (number % (kAnswers / kCrls) == 0) {
                    ASSERT_OK(cache->FindCRLFile(id, path, item)) << id;
                }
            }
        }
        // The answers and the two indexes; the lists.
        EXPECT_EQ(count(data / "storage"), 2 * kAnswers + 2);
        // There are 24 lists either way. Together, both names give the same folder, which must be
        // counted once; apart, each folder holds 12.
        EXPECT_EQ(count(listsOf("a")) + (listsApart ? count(listsOf("b")) : 0), 2 * kCrls);
    }
}

// Files named like lists but absent from the index must be gone after the next store, while notes,
// whose name is not that of a list, has to stay.
TEST_F(RevocationCache, ListsThatNoIndexNamesDoNotStay) {
    const auto lists = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data / "crls"))
            if (entry.path().filename() != "tmp")
                names.insert(entry.path().filename());
        return names;
    };
    const auto nameOf = [](std::string_view url) {
        return std::string(vek::text::Utf16ToUtf8(revocation::CrlFolder::FileNameOf(url)));
    };
    const std::string unlisted = nameOf("unlisted");
    {
        const auto cache = Open();
        ASSERT_OK(cache->StoreCRLFile("kept", kNow + 1h, kNow, {}, 0, Download(*cache, "list").get()));
    }
    // What an older build or a process that died left behind; and what is not a list at all.
    data.Write("crls/" + unlisted, "list");
    // A folder under a list's name, with another inside, which removing a plain file would not
    // clear.
    fs::create_directories(data / "crls" / nameOf("folder") / "inside");
    data.Write("crls/notes", "mine");
    {
        const auto cache = Open();
        ASSERT_OK(cache->StoreCRLFile("new", kNow + 1h, kNow, {}, 0, Download(*cache, "list").get()));
        EXPECT_EQ(lists(), (std::set<std::string>{nameOf("kept"), nameOf("new"), "notes"}));
    }

    // A damaged index names nothing.
    ASSERT_OK(vek::MakeObject<host::FileStorage>(data / "storage")->SetValue(AsBytes("indexCrl2"), AsBytes("garbage")));
    const auto cache = Open();
    // With its index unreadable, a stored list counts as a miss. The next store then removes the
    // files of kept and new, which nothing names any more.
    EXPECT_RESULT(cache->FindCRLFile("kept", path, item), vek::kNotFound);
    ASSERT_OK(cache->StoreCRLFile("after", kNow + 1h, kNow, {}, 0, Download(*cache, "list").get()));
    EXPECT_EQ(lists(), (std::set<std::string>{nameOf("after"), "notes"}));
    ASSERT_OK(cache->FindCRLFile("after", path, item));
}

TEST_F(RevocationCache, AFullIndexOfLongETagsIsReadBack) {
    // Within what a server's answer head may hold, and past what a stored index may be when kept whole.
    const std::string etag(12'000, 'e');
    constexpr int kCrls = 100;
    {
        const auto cache = Open();
        for (int number = 0; number < kCrls; ++number)
            ASSERT_OK(cache->StoreCRLFile(std::to_string(number), kNow + 1h, kNow, etag, 0,
                                          Download(*cache, ContentOf(number)).get()));
    }
    const auto cache = Open();
    for (int number = 0; number < kCrls; ++number) {
        ASSERT_OK(cache->FindCRLFile(std::to_string(number), path, item)) << number;
        EXPECT_EQ(ReadFile(vek::text::Utf16ToUtf8(path)), ContentOf(number));
        // The cache gives up the long tag and keeps the list. 100 tags of 12,000 bytes would add
        // 1.2 million bytes to the index.
        EXPECT_EQ(item.m_etag, "");
    }
    ASSERT_OK(cache->StoreCRLFile("short", kNow + 1h, kNow, "\"v1\"", 0, Download(*cache, "list").get()));
    ASSERT_OK(cache->FindCRLFile("short", path, item));
    EXPECT_EQ(item.m_etag, "\"v1\"");
}

TEST_F(RevocationCache, ReplacingAnEntryNeverLeavesReadersWithoutOne) {
    // Moves no file: Commit succeeds only if the old list is still at the path when it is called.
    // A cache that deleted first and committed second would get kFileNotFound, and the store would
    // fail.
    struct Replacement final : vek::Implements<ICachedCrlIo> {
        vek::result_t Commit(vek::wstring_view_t path) override {
            return std::filesystem::exists(path) ? vek::kOk : vek::kFileNotFound;
        }
    };
    const auto cache = Open();
    ASSERT_OK(cache->StoreCRLFile("url", kNow + 1s, kNow, {}, 0, Download(*cache, "old").get()));
    EXPECT_OK(cache->StoreCRLFile("url", kNow + 2s, kNow, {}, 0, vek::MakeObject<Replacement>().get()));
}

// Requests for answers are throttled by URL and certificate id together, and apart from those for
// lists: after the first update another id and the CRL request are still allowed.
TEST_F(RevocationCache, ThrottleFollowsItsFlagWithinBounds) {
    const auto cache = Open();
    ASSERT_OK(cache->UpdateOcspRequestInfo("url", AsBytes("id"), kNow));
    EXPECT_OK(cache->IsItPossibleToMakeOcspRequestTo("url", AsBytes("other"), kNow));
    EXPECT_OK(cache->IsItPossibleToMakeCrlRequestTo("url", kNow));
    // A clock set back by an hour must not open the throttle.
    EXPECT_RESULT(cache->IsItPossibleToMakeOcspRequestTo("url", AsBytes("id"), kNow - 1h), vek::kFalse);

    ASSERT_OK(cache->UpdateCrlRequestInfo("url", kNow));
    // An empty flag or one that is no number gives the default of 300 seconds; 10 is raised to 30
    // and 99999 lowered to 86400. Each bound is tested one millisecond before it and exactly on
    // it.
    for (const auto& [flag, interval] :
         {std::pair{"", 300s}, {"soon", 300s}, {"10", 30s}, {"45", 45s}, {"99999", 86400s}}) {
        // The same cache object stays open, so a changed flag has to take effect without a
        // restart.
        host.Flags().Set(features::kRevokeCheckRepeatTimeoutSeconds, flag);
        EXPECT_RESULT(cache->IsItPossibleToMakeCrlRequestTo("url", kNow + interval - 1ms), vek::kFalse) << flag;
        EXPECT_OK(cache->IsItPossibleToMakeCrlRequestTo("url", kNow + interval)) << flag;
    }
}

}  // namespace
}  // namespace wirehub::test
