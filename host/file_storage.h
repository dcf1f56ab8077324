#pragma once

#include <vek/implements.h>
#include <vek/key_value_storage.h>

#include <filesystem>

namespace wirehub::host {

/// A file for each key, replaced atomically: a reader sees the old value or the new one, whenever the writer dies.
class FileStorage final : public vek::Implements<vek::IKeyValueStorage> {
public:
    /// The module keeps nothing near this size: a larger file was not written here, and is not read.
    static constexpr std::uint64_t kLargestValue = 4 << 20;

    explicit FileStorage(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    /// kInvalidSize for a value larger than kLargestValue.
    vek::result_t GetValue(vek::bytes_view_t key, vek::bytes_t& value) override;
    vek::result_t SetValue(vek::bytes_view_t key, vek::bytes_view_t value) override;
    /// Also clears what else has taken the key's place, such as a folder.
    vek::result_t DeleteValue(vek::bytes_view_t key) override;

private:
    std::filesystem::path PathOf(vek::bytes_view_t key) const;

    const std::filesystem::path m_folder;
};

}  // namespace wirehub::host
