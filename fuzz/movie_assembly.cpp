// The reassembly of an MP4/MOV movie written in two pieces (two_piece_assembly.h
// gives the input's layout and what must hold).

#include "search/signature/movie_reassembly.h"
#include "two_piece_assembly.h"

using namespace salvage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::runTwoPieceAssembly(data, size, [](auto& source, std::uint64_t limit, const auto& options) {
        return search::signature::assembleMovie(source, limit, options, {});
    });
}
