#include "storage/boot_recognition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace salvage::storage {
namespace {

struct Stamp {
    std::size_t offset;
    std::string text;
};

struct RecognitionCase {
    const char* name;
    std::vector<Stamp> stamps;
    std::uint8_t type;
    TableContext context;
    BootKind expected;
};

std::vector<std::uint8_t> sectorWith(const std::vector<Stamp>& stamps) {
    std::vector<std::uint8_t> s(512, 0);
    for (const auto& st : stamps)
        for (std::size_t i = 0; i < st.text.size(); ++i) s[st.offset + i] = static_cast<std::uint8_t>(st.text[i]);
    return s;
}

constexpr auto P = TableContext::Primary;
constexpr auto X = TableContext::ExtendedChain;
constexpr auto G = TableContext::SignatureOnly;

const std::vector<RecognitionCase> kCases = {
    // Signatures win over the type byte, in their fixed order.
    {"fat32Text", {{82, "FAT32   "}}, 0x07, P, BootKind::FAT32},
    {"fat16Text", {{54, "FAT16   "}}, 0x0C, P, BootKind::FAT16},
    {"fat32BeforeFat16", {{54, "FAT16"}, {82, "FAT32"}}, 0, P, BootKind::FAT32},
    {"ntfsOem", {{3, "NTFS    "}}, 0x0C, P, BootKind::NTFS},
    {"exfatOem", {{3, "EXFAT   "}}, 0x0C, P, BootKind::exFAT},
    {"fat16BeforeNtfs", {{3, "NTFS"}, {54, "FAT16"}}, 0, P, BootKind::FAT16},
    {"gptHeader", {{0, "EFI PART"}}, 0xEE, P, BootKind::GptHeader},
    {"gptHeaderInChain", {{0, "EFI PART"}}, 0x83, X, BootKind::GptHeader},
    // A FAT12 boot sector carries "FAT12" at 54: not a signature.
    {"fat12TextIsNoSignature", {{54, "FAT12   "}}, 0x83, P, BootKind::Unlisted},
    // The type byte decides for a sector without a signature.
    {"type04", {}, 0x04, P, BootKind::FAT16},
    {"type06", {}, 0x06, P, BootKind::FAT16},
    {"type0E", {}, 0x0E, X, BootKind::FAT16},
    {"type0B", {}, 0x0B, P, BootKind::FAT32},
    {"type0C", {}, 0x0C, X, BootKind::FAT32},
    {"type07", {}, 0x07, P, BootKind::NTFS},
    {"type01Primary", {{54, "FAT12   "}}, 0x01, P, BootKind::Unlisted},
    {"type01InChain", {{54, "FAT12   "}}, 0x01, X, BootKind::FAT16},
    {"linuxType", {}, 0x83, P, BootKind::Unlisted},
    {"extendedType", {}, 0x05, P, BootKind::Unlisted},
    {"emptySector", {}, 0x00, P, BootKind::Unlisted},
    // GPT entries count on signatures only.
    {"gptFat32", {{82, "FAT32"}}, 0, G, BootKind::FAT32},
    {"gptNtfs", {{3, "NTFS"}}, 0, G, BootKind::NTFS},
    {"gptNoTypeByte", {}, 0x0C, G, BootKind::Unlisted},
    {"gptNoNestedHeader", {{0, "EFI PART"}}, 0, G, BootKind::Unlisted},
};

TEST(RecognizeBootSector, TableOfSectors) {
    for (const auto& c : kCases) {
        const auto sector = sectorWith(c.stamps);
        EXPECT_EQ(recognizeBootSector(sector, c.type, c.context), c.expected) << c.name;
    }
}

TEST(RecognizeBootSector, ShortBuffersMatchNoSignatureOutsideTheirBytes) {
    auto full = sectorWith({{82, "FAT32"}});
    // Cut inside the FAT32 text: the signature is not there, the type byte decides.
    EXPECT_EQ(recognizeBootSector(ByteSpan(full.data(), 85), 0x07, P), BootKind::NTFS);
    EXPECT_EQ(recognizeBootSector(ByteSpan(full.data(), 85), 0, G), BootKind::Unlisted);
    EXPECT_EQ(recognizeBootSector(ByteSpan(), 0x0B, P), BootKind::FAT32);
    EXPECT_EQ(recognizeBootSector(ByteSpan(), 0x07, P), BootKind::NTFS);
}

TEST(RecognizeBootSector, Names) {
    EXPECT_EQ(bootKindName(BootKind::FAT16), "FAT16");
    EXPECT_EQ(bootKindName(BootKind::FAT32), "FAT32");
    EXPECT_EQ(bootKindName(BootKind::NTFS), "NTFS");
    EXPECT_EQ(bootKindName(BootKind::exFAT), "exFAT");
    EXPECT_EQ(bootKindName(BootKind::GptHeader), "");
    EXPECT_FALSE(isFileSystem(BootKind::GptHeader));
    EXPECT_TRUE(isFileSystem(BootKind::exFAT));
}

}  // namespace
}  // namespace salvage::storage
