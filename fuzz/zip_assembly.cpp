// The reassembly of a ZIP archive written in two pieces (two_piece_assembly.h
// gives the input's layout and what must hold).

#include "search/signature/zip_reassembly.h"
#include "two_piece_assembly.h"

using namespace salvage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::runTwoPieceAssembly(data, size, [](auto& source, std::uint64_t limit, const auto& options) {
        return search::signature::assembleZip(source, limit, options, {});
    });
}
