#!/usr/bin/env python3
"""Writes the six signature definition files of this folder from one table.

Each file is a run of six-line records: extension with its dot, maximum size
in bytes, header as hexadecimal digit pairs, 1-based header offset inside the
512-byte sector, footer (free text, not read by the program), description.

  QMTExt2.dll   / QMTExt2Adv.dll    Photo Search, general / thorough
  QMTVideo.dll  / QMTVideoAdv.dll   Video Search, general / thorough
  QMTSig.dll    / QMTSigAdv.dll     Signature and Raw modes (every type)

A general file holds the strong headers of its family. The thorough file
holds the same records followed by the weaker or rarer variants: the thorough
pass cuts files at the next header it knows, so it must know the strong ones
too. Within a file, a specific record comes before the generic one that
also matches its files (CR2 before TIF): Photo Search starts a file with the
first record that matches.

usage: make_definitions.py [OUTDIR]   (default: the folder of this script)
"""

import os
import sys

KiB = 1024
MiB = 1024 * KiB
GiB = 1024 * MiB

PHOTO = 50 * MiB
RAW = 200 * MiB
DOCUMENT = 200 * MiB
VIDEO = 4 * GiB
ARCHIVE = 4 * GiB


def text(s):
    """Hex digits of an ASCII text."""
    return s.encode("ascii").hex().upper()


def ftyp(brand):
    """An ISO base media file: the "ftyp" box type and its major brand,
    which stand at offset 5 after the box size."""
    assert len(brand) == 4, brand
    return text("ftyp" + brand)


# (family, strength, extension, maximum size, header hex, offset, footer, description)
# family: photo, video or other (other: the signature files only)
# strength: G general (and thorough), T thorough only
RECORDS = [
    # --- Photos -----------------------------------------------------------
    # JPEG: start of image, then the first marker segment.
    ("photo", "G", "JPG", PHOTO, "FFD8FFE0", 1, "FFD9", "JPEG Image (JFIF)"),
    ("photo", "G", "JPG", PHOTO, "FFD8FFE1", 1, "FFD9", "JPEG Image (Exif)"),
    ("photo", "T", "JPG", PHOTO, "FFD8FFDB", 1, "FFD9", "JPEG Image (quantization table first)"),
    ("photo", "T", "JPG", PHOTO, "FFD8FFE2", 1, "FFD9", "JPEG Image (colour profile first)"),
    ("photo", "T", "JPG", PHOTO, "FFD8FFE8", 1, "FFD9", "JPEG Image (SPIFF)"),
    ("photo", "T", "JPG", PHOTO, "FFD8FFED", 1, "FFD9", "JPEG Image (Photoshop)"),
    ("photo", "T", "JPG", PHOTO, "FFD8FFEE", 1, "FFD9", "JPEG Image (Adobe)"),
    ("photo", "T", "JPG", PHOTO, "FFD8FFFE", 1, "FFD9", "JPEG Image (comment first)"),
    # PNG: the signature and the length and type of the IHDR chunk.
    ("photo", "G", "PNG", PHOTO, "89504E470D0A1A0A0000000D49484452", 1, "49454E44AE426082",
     "PNG Image"),
    ("photo", "G", "GIF", PHOTO, text("GIF89a"), 1, "003B", "GIF Image (89a)"),
    ("photo", "G", "GIF", PHOTO, text("GIF87a"), 1, "003B", "GIF Image (87a)"),
    # BMP: "BM" alone is too weak, and the file size follows it; so match the
    # zero reserved words, the pixel-data offset and the info-header size
    # that follow the size (bytes 7..18).
    ("photo", "G", "BMP", PHOTO, "000000003600000028000000", 7, "none", "Windows Bitmap (24 or 32 bits)"),
    ("photo", "T", "BMP", PHOTO, "000000003604000028000000", 7, "none", "Windows Bitmap (256 colours)"),
    ("photo", "T", "BMP", PHOTO, "000000007600000028000000", 7, "none", "Windows Bitmap (16 colours)"),
    ("photo", "T", "BMP", PHOTO, "000000003E00000028000000", 7, "none", "Windows Bitmap (black and white)"),
    ("photo", "T", "BMP", PHOTO, "000000004200000028000000", 7, "none", "Windows Bitmap (bit fields)"),
    ("photo", "T", "BMP", PHOTO, "000000007A0000006C000000", 7, "none", "Windows Bitmap (version 4 header)"),
    ("photo", "T", "BMP", PHOTO, "000000008A0000007C000000", 7, "none", "Windows Bitmap (version 5 header)"),
    # Canon CR2 before TIF: a TIFF header, first IFD at 16, then "CR" 2.0.
    ("photo", "G", "CR2", RAW, "49492A00100000004352" + "0200", 1, "none", "Canon Raw Image (CR2)"),
    ("photo", "G", "TIF", RAW, "49492A00", 1, "none", "TIFF Image (Intel byte order)"),
    ("photo", "G", "TIF", RAW, "4D4D002A", 1, "none", "TIFF Image (Motorola byte order)"),
    ("photo", "T", "TIF", RAW, "49492B00", 1, "none", "BigTIFF Image (Intel byte order)"),
    ("photo", "T", "TIF", RAW, "4D4D002B", 1, "none", "BigTIFF Image (Motorola byte order)"),
    # TIFF-based raws that only a longer look tells from a TIFF: thorough.
    # Nikon writes big-endian TIFF with the first IFD at 8; Sony little-endian
    # with the first IFD at 8; a DNG's first IFD (at 8) opens with
    # NewSubFileType = 1, its preview (bytes 11..22).
    ("photo", "T", "NEF", RAW, "4D4D002A00000008", 1, "none", "Nikon Raw Image (NEF, TIFF based)"),
    ("photo", "T", "ARW", RAW, "49492A0008000000", 1, "none", "Sony Raw Image (ARW, TIFF based)"),
    ("photo", "T", "DNG", RAW, "FE0004000100000001000000", 11, "none", "Digital Negative Raw Image (DNG)"),
    ("photo", "G", "ORF", RAW, text("IIRO"), 1, "none", "Olympus Raw Image (ORF)"),
    ("photo", "G", "ORF", RAW, text("IIRS"), 1, "none", "Olympus Raw Image (ORF)"),
    ("photo", "T", "ORF", RAW, text("MMOR"), 1, "none", "Olympus Raw Image (ORF, Motorola byte order)"),
    ("photo", "G", "RW2", RAW, "49495500", 1, "none", "Panasonic Raw Image (RW2)"),
    ("photo", "G", "RAF", RAW, text("FUJIFILMCCD-RAW"), 1, "none", "Fujifilm Raw Image (RAF)"),
    ("photo", "G", "CR3", RAW, ftyp("crx "), 5, "none", "Canon Raw Image (CR3)"),
    # RIFF: the form type and first chunk at offset 9, after "RIFF" and the size.
    ("photo", "G", "WEBP", PHOTO, text("WEBPVP8"), 9, "none", "WebP Image"),
    ("photo", "G", "HEIC", PHOTO, ftyp("heic"), 5, "none", "HEIF Image (HEIC)"),
    ("photo", "G", "HEIC", PHOTO, ftyp("heix"), 5, "none", "HEIF Image (HEIC, 10 bits)"),
    ("photo", "T", "HEIC", PHOTO, ftyp("mif1"), 5, "none", "HEIF Image (mif1)"),
    ("photo", "T", "HEIC", PHOTO, ftyp("msf1"), 5, "none", "HEIF Image Sequence"),
    ("photo", "T", "HEIC", PHOTO, ftyp("hevc"), 5, "none", "HEIF Image Sequence (HEVC)"),
    # Photoshop: "8BPS", version 1 (PSD) or 2 (PSB), six reserved zero bytes.
    ("photo", "G", "PSD", 1 * GiB, text("8BPS") + "0001" + "000000000000", 1, "none", "Adobe Photoshop Image"),
    ("photo", "T", "PSD", 1 * GiB, text("8BPS") + "0002" + "000000000000", 1, "none",
     "Adobe Photoshop Large Document (PSB)"),
    # --- Video ------------------------------------------------------------
    ("video", "G", "MP4", VIDEO, ftyp("isom"), 5, "none", "MPEG-4 Video (isom)"),
    ("video", "G", "MP4", VIDEO, ftyp("mp41"), 5, "none", "MPEG-4 Video (mp41)"),
    ("video", "G", "MP4", VIDEO, ftyp("mp42"), 5, "none", "MPEG-4 Video (mp42)"),
    ("video", "T", "MP4", VIDEO, ftyp("iso2"), 5, "none", "MPEG-4 Video (iso2)"),
    ("video", "T", "MP4", VIDEO, ftyp("iso4"), 5, "none", "MPEG-4 Video (iso4)"),
    ("video", "T", "MP4", VIDEO, ftyp("iso5"), 5, "none", "MPEG-4 Video (iso5)"),
    ("video", "T", "MP4", VIDEO, ftyp("iso6"), 5, "none", "MPEG-4 Video (iso6)"),
    ("video", "T", "MP4", VIDEO, ftyp("avc1"), 5, "none", "MPEG-4 Video (avc1)"),
    ("video", "T", "MP4", VIDEO, ftyp("dash"), 5, "none", "MPEG-4 Video (DASH)"),
    ("video", "T", "MP4", VIDEO, ftyp("mmp4"), 5, "none", "MPEG-4 Video (mobile)"),
    ("video", "T", "MP4", VIDEO, ftyp("MSNV"), 5, "none", "MPEG-4 Video (Sony)"),
    ("video", "T", "MP4", VIDEO, ftyp("XAVC"), 5, "none", "MPEG-4 Video (Sony XAVC)"),
    ("video", "G", "MOV", VIDEO, ftyp("qt  "), 5, "none", "QuickTime Movie"),
    ("video", "T", "MOV", VIDEO, text("moov"), 5, "none", "QuickTime Movie (movie box first)"),
    ("video", "T", "MOV", VIDEO, text("mdat"), 5, "none", "QuickTime Movie (media data first)"),
    ("video", "T", "MOV", VIDEO, text("wide"), 5, "none", "QuickTime Movie (wide box first)"),
    ("video", "G", "3GP", VIDEO, ftyp("3gp4"), 5, "none", "3GPP Video (release 4)"),
    ("video", "G", "3GP", VIDEO, ftyp("3gp5"), 5, "none", "3GPP Video (release 5)"),
    ("video", "T", "3GP", VIDEO, ftyp("3gp6"), 5, "none", "3GPP Video (release 6)"),
    ("video", "T", "3GP", VIDEO, ftyp("3g2a"), 5, "none", "3GPP2 Video"),
    ("video", "G", "M4V", VIDEO, ftyp("M4V "), 5, "none", "iTunes Video (M4V)"),
    ("video", "T", "M4V", VIDEO, ftyp("M4VH"), 5, "none", "iTunes Video (M4V, HD)"),
    ("video", "T", "M4V", VIDEO, ftyp("M4VP"), 5, "none", "iTunes Video (M4V, portable)"),
    ("video", "G", "AVI", VIDEO, text("AVI LIST"), 9, "none", "AVI Video"),
    # WebM before Matroska: the EBML header's version elements and the
    # DocType "webm", after a one-byte header size (bytes 6..28).
    ("video", "G", "WEBM", VIDEO, "4286810142F7810142F2810442F38108" + "428284" + text("webm"), 6, "none",
     "WebM Video"),
    ("video", "G", "MKV", VIDEO, "1A45DFA3", 1, "none", "Matroska Video"),
    ("video", "G", "MPG", VIDEO, "000001BA", 1, "000001B9", "MPEG Program Stream Video"),
    ("video", "T", "MPG", VIDEO, "000001B3", 1, "000001B7", "MPEG Video Stream"),
    # Transport streams: weak, thorough only. The first packet starts a table
    # with continuity count 0: the program association table (PID 0, table
    # 0) or, as many muxers write it, the service description table (PID
    # 0x11, table 0x42). M2TS packets carry 4 bytes of time stamp before the
    # sync byte.
    ("video", "T", "MTS", VIDEO, "474000100000B0", 1, "none", "MPEG Transport Stream Video (188-byte packets)"),
    ("video", "T", "MTS", VIDEO, "474011100042F0", 1, "none", "MPEG Transport Stream Video (188-byte packets)"),
    ("video", "T", "M2TS", VIDEO, "474000100000B0", 5, "none", "AVCHD or Blu-ray Video (192-byte packets)"),
    ("video", "T", "M2TS", VIDEO, "474011100042F0", 5, "none", "AVCHD or Blu-ray Video (192-byte packets)"),
    # ASF: the header object's GUID. Windows Media files use it whatever they
    # hold; the thorough files also name it ASF.
    ("video", "G", "WMV", VIDEO, "3026B2758E66CF11A6D900AA0062CE6C", 1, "none", "Windows Media Video"),
    ("video", "T", "ASF", VIDEO, "3026B2758E66CF11A6D900AA0062CE6C", 1, "none", "Advanced Systems Format Media"),
    ("video", "G", "FLV", VIDEO, text("FLV") + "01", 1, "none", "Flash Video"),
    # --- Others -----------------------------------------------------------
    ("other", "G", "PDF", DOCUMENT, text("%PDF-"), 1, "%%EOF", "PDF Document"),
    # OpenDocument before ZIP: its first entry is "mimetype", stored, at
    # offset 31 after the 30-byte local header. 50 bytes at most are matched.
    ("other", "G", "ODT", DOCUMENT, text("mimetypeapplication/vnd.oasis.opendocument.text"), 31, "504B0506",
     "OpenDocument Text"),
    ("other", "G", "ODS", DOCUMENT, text("mimetypeapplication/vnd.oasis.opendocument.spreadsheet")[:100], 31,
     "504B0506", "OpenDocument Spreadsheet"),
    ("other", "G", "ODP", DOCUMENT, text("mimetypeapplication/vnd.oasis.opendocument.presentation")[:100], 31,
     "504B0506", "OpenDocument Presentation"),
    ("other", "G", "ZIP", ARCHIVE, "504B0304", 1, "504B0506", "ZIP Archive (also Word, Excel, PowerPoint 2007+)"),
    ("other", "G", "DOC", DOCUMENT, "D0CF11E0A1B11AE1", 1, "none", "Microsoft Office 97-2003 Document"),
    ("other", "G", "RTF", DOCUMENT, text("{\\rtf1"), 1, "7D", "Rich Text Document"),
    ("other", "G", "SQLITE", ARCHIVE, text("SQLite format 3") + "00", 1, "none", "SQLite Database"),
    ("other", "G", "MP3", 200 * MiB, text("ID3") + "03", 1, "TAG", "MP3 Audio (ID3 version 2.3 tag)"),
    ("other", "G", "MP3", 200 * MiB, text("ID3") + "04", 1, "TAG", "MP3 Audio (ID3 version 2.4 tag)"),
    ("other", "T", "MP3", 200 * MiB, text("ID3") + "02", 1, "TAG", "MP3 Audio (ID3 version 2.2 tag)"),
    ("other", "T", "MP3", 200 * MiB, "FFFB", 1, "TAG", "MP3 Audio (MPEG-1 frame, no tag)"),
    ("other", "T", "MP3", 200 * MiB, "FFF3", 1, "TAG", "MP3 Audio (MPEG-2 frame, no tag)"),
    ("other", "G", "WAV", 4 * GiB, text("WAVEfmt "), 9, "none", "WAVE Audio"),
    ("other", "T", "WAV", 4 * GiB, text("WAVEbext"), 9, "none", "Broadcast WAVE Audio"),
    ("other", "T", "WAV", 4 * GiB, text("WAVEJUNK"), 9, "none", "WAVE Audio (padding first)"),
    ("other", "T", "WAV", 4 * GiB, text("WAVELIST"), 9, "none", "WAVE Audio (information first)"),
    ("other", "G", "FLAC", 1 * GiB, text("fLaC"), 1, "none", "FLAC Audio"),
    # Ogg: the first page of a stream (version 0, beginning-of-stream flag).
    ("other", "G", "OGG", 1 * GiB, text("OggS") + "0002", 1, "none", "Ogg Audio or Video"),
    ("other", "G", "M4A", 1 * GiB, ftyp("M4A "), 5, "none", "MPEG-4 Audio (M4A)"),
    ("other", "T", "M4A", 1 * GiB, ftyp("M4B "), 5, "none", "MPEG-4 Audio Book"),
    ("other", "G", "GZ", ARCHIVE, "1F8B08", 1, "none", "Gzip Archive"),
    ("other", "G", "7Z", ARCHIVE, "377ABCAF271C", 1, "none", "7-Zip Archive"),
    ("other", "G", "RAR", ARCHIVE, text("Rar!") + "1A0700", 1, "none", "RAR Archive (version 1.5 to 4)"),
    ("other", "G", "RAR", ARCHIVE, text("Rar!") + "1A070100", 1, "none", "RAR Archive (version 5)"),
    ("other", "G", "XML", DOCUMENT, text("<?xml "), 1, "none", "XML Document"),
    ("other", "T", "XML", DOCUMENT, "EFBBBF" + text("<?xml "), 1, "none", "XML Document (UTF-8 mark)"),
    ("other", "T", "XML", DOCUMENT, "FFFE3C003F0078006D006C00", 1, "none", "XML Document (UTF-16)"),
    ("other", "G", "HTML", DOCUMENT, text("<!DOCTYPE html"), 1, "3C2F68746D6C3E", "HTML Document"),
    ("other", "G", "HTML", DOCUMENT, text("<html"), 1, "3C2F68746D6C3E", "HTML Document"),
    ("other", "T", "HTML", DOCUMENT, text("<!doctype html"), 1, "3C2F68746D6C3E", "HTML Document"),
    ("other", "T", "HTML", DOCUMENT, text("<!DOCTYPE HTML"), 1, "3C2F68746D6C3E", "HTML Document"),
    ("other", "T", "HTML", DOCUMENT, text("<HTML"), 1, "3C2F68746D6C3E", "HTML Document"),
    ("other", "T", "HTML", DOCUMENT, "EFBBBF" + text("<!DOCTYPE html"), 1, "3C2F68746D6C3E",
     "HTML Document (UTF-8 mark)"),
]

FILES = [
    ("QMTExt2.dll", {"photo"}, False),
    ("QMTExt2Adv.dll", {"photo"}, True),
    ("QMTVideo.dll", {"video"}, False),
    ("QMTVideoAdv.dll", {"video"}, True),
    ("QMTSig.dll", {"photo", "video", "other"}, False),
    ("QMTSigAdv.dll", {"photo", "video", "other"}, True),
]


def check(record):
    family, strength, ext, size, header, offset, footer, description = record
    assert family in ("photo", "video", "other") and strength in ("G", "T"), record
    assert ext.isalnum() and ext == ext.upper(), record
    assert size > 0, record
    assert len(header) % 2 == 0 and 2 <= len(header) <= 100, record
    int(header, 16)
    assert 1 <= offset and offset - 1 + len(header) // 2 <= 512, record
    for value in (footer, description):
        assert ":" not in value and "\n" not in value, record


def lines(record):
    _, _, ext, size, header, offset, footer, description = record
    return [
        "Extension : ." + ext,
        "Maximum Size : %d" % size,
        "Header : " + header,
        "Header Offset : %d" % offset,
        "Footer : " + footer,
        "Description : " + description,
    ]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for record in RECORDS:
        check(record)
    for name, families, thorough in FILES:
        chosen = [r for r in RECORDS if r[0] in families and (thorough or r[1] == "G")]
        # General records first, in table order, then the thorough additions.
        chosen = [r for r in chosen if r[1] == "G"] + [r for r in chosen if r[1] == "T"]
        text_lines = [line for r in chosen for line in lines(r)]
        with open(os.path.join(out, name), "w", newline="\n") as f:
            f.write("\n".join(text_lines) + "\n")


if __name__ == "__main__":
    main()
