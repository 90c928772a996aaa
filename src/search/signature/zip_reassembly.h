#pragma once
// Puts a ZIP archive that was written in two pieces back together. Its local
// headers are walked from the first one on; where the next header is not
// where the sizes put it, the end record of its central directory is looked
// for after the break (within a bounded distance): the record says where the
// directory lies in the archive, so where it is found on the device gives the
// shift of the second piece. The piece boundary is a block end between the
// last header that was found and the break; a boundary is taken only when
// every entry of the directory has its local header where the directory puts
// it and its data has the CRC-32 the directory gives.

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/byte_source.h"
#include "search/signature/jpeg_reassembly.h"

namespace salvage::search::signature {

struct ZipAssembly {
    ScanOutcome outcome = ScanOutcome::NotWalked;
    std::vector<FilePiece> pieces;  // Reassembled: the archive's bytes in order
    std::uint64_t length = 0;       // Reassembled: the sum of the pieces; Broken: where the walk broke
};

// The archive whose first local header lies at offset 0 of `device` (bytes up
// to `deviceLimit`). NotWalked when its headers lead to a central directory
// in place (or the walk cannot tell, e.g. sizes that follow the data);
// Broken when they break and no second piece checks out.
ZipAssembly assembleZip(formats::ByteSource& device, std::uint64_t deviceLimit, const ReassemblyOptions& options,
                        const SectorTests& tests);

}  // namespace salvage::search::signature
