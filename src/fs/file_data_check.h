#pragma once
// The check of a recovered file's bytes as the save engine would write them:
// its data runs (sparse ones as zeros) or resident bytes, read through the
// volume, checked by the rules of the file's format.

#include <cstdint>
#include <functional>
#include <string_view>

#include "formats/file_check.h"
#include "fs/file_data.h"
#include "fs/volume.h"

namespace salvage::fs {

// The check of the first `size` bytes of `data` for a file named `fileName`.
// A sector that cannot be read, or data that ends before `size`, makes the
// file damaged. Reads only the sectors the format's rule asks for.
// `cancelled`, when set, is asked before every read; once it says yes the
// reads stop and the answer means nothing (the caller drops it).
formats::FileCheck checkFileData(const Volume& volume, const FileData& data, std::uint64_t size,
                                 std::string_view fileName, const std::function<bool()>& cancelled = {});

// The same for a listed entry: its data as the volume gives it, cut at the
// volume's end as a save cuts it (Unchecked for a folder or a type without a
// rule; Damaged when the volume can give no data for a file whose type has
// one).
formats::FileCheck checkEntryData(const Volume& volume, const results::FileEntry& entry,
                                  const std::function<bool()>& cancelled = {});

}  // namespace salvage::fs
