# Sourced by the bench scripts: makes each bench image once under build/bench/
# and prints its path; an image already there is reused. Run from the repo root.
#   fat_image BITS SIZE_MIB FOLDERS          FAT16 or FAT32 (mkfs.vfat, mtools)
#   exfat_image SIZE_MIB FOLDERS PER_FOLDER  exFAT (root: loop device, exfat-fuse)
#   ntfs_image SIZE_MIB FOLDERS PER_FOLDER   NTFS (mkntfs, ntfs-3g: root)
#   filled_image SIZE_MIB                    pseudo-random bytes, no holes
#   raw_image SIZE_MIB                       random bytes with photos and samples;
#                                            the files planted in it lie in IMAGE.files/
# Progress goes to stderr. The images are written out in full (no holes): a
# sweep steps over the holes of a sparse image, which a plain read cannot, so
# a sparse image would flatter the searches.

bench_dir=build/bench

# Moves IMAGE.part to IMAGE with every hole written out as zeros.
finish_image() {
  cp --sparse=never "$1.part" "$1.dense"
  rm -f "$1.part"
  mv "$1.dense" "$1"
}

fat_image() {
  local bits=$1 size_mib=$2 folders=$3 img filler i
  img=$bench_dir/fat${bits}_${size_mib}m.img
  # The FAT32 name without the folder count is the older scripts' name.
  if [ ! -f "$img" ]; then
    mkdir -p "$bench_dir"
    echo "making $img (${size_mib} MiB FAT$bits, $folders folders spread over it)..." >&2
    truncate -s "${size_mib}M" "$img.part"
    if [ "$bits" = 16 ]; then
      mkfs.vfat -F 16 --invariant "$img.part" >/dev/null
    else
      # 4 KiB clusters; a small volume needs smaller ones to stay FAT32.
      mkfs.vfat -F 32 -s $(( size_mib >= 512 ? 8 : 1 )) --invariant "$img.part" >/dev/null
    fi
    filler=$(mktemp)
    head -c $(( size_mib * 1024 * 1024 / (folders + 1) / 2 )) /dev/zero > "$filler"
    for i in $(seq 1 "$folders"); do
      MTOOLS_SKIP_CHECK=1 mmd -i "$img.part" "::/F$i" "::/F$i/sub" || return 1
      # A file between folders pushes the next folder's clusters further out.
      MTOOLS_SKIP_CHECK=1 mcopy -i "$img.part" "$filler" "::/F$i/fill.bin" || return 1
    done
    rm -f "$filler"
    finish_image "$img"
  fi
  echo "$img"
}

exfat_image() {
  local size_mib=$1 folders=$2 per_folder=$3 img loop mnt filler_mib i j dir
  img=$bench_dir/exfat_${size_mib}m_${folders}x${per_folder}.img
  if [ ! -f "$img" ]; then
    mkdir -p "$bench_dir"
    echo "making $img (${size_mib} MiB exFAT, $folders folders of $per_folder files each)..." >&2
    [ "$(id -u)" -eq 0 ] || { echo "making the exFAT image needs root (loop device)" >&2; return 1; }
    truncate -s "${size_mib}M" "$img.part"
    mkfs.exfat "$img.part" >/dev/null
    loop=$(losetup -f --show "$img.part")
    mnt=$(mktemp -d)
    mount.exfat-fuse "$loop" "$mnt"
    # Folders in groups of ten under top folders, each with small files; a
    # filler file after every group spreads the directories over the volume.
    filler_mib=$(( size_mib / 2 / (folders / 10 + 1) ))
    for ((i = 0; i < folders; i++)); do
      dir="$mnt/top$((i / 10))/folder$i"
      mkdir -p "$dir"
      for ((j = 0; j < per_folder; j++)); do echo "file $j of folder $i" > "$dir/file_$j.txt"; done
      if (( i % 10 == 9 && filler_mib > 0 )); then
        head -c "$(( filler_mib * 1048576 ))" /dev/zero > "$mnt/top$((i / 10))/fill.bin"
      fi
    done
    umount "$mnt"
    losetup -d "$loop"
    rmdir "$mnt"
    finish_image "$img"
  fi
  echo "$img"
}

ntfs_image() {
  local size_mib=$1 folders=$2 per_folder=$3 img mnt i j dir
  img=$bench_dir/ntfs_${size_mib}m_${folders}x${per_folder}.img
  if [ ! -f "$img" ]; then
    mkdir -p "$bench_dir"
    echo "making $img (${size_mib} MiB NTFS, $folders folders of $per_folder files each)..." >&2
    truncate -s "${size_mib}M" "$img.part"
    mkntfs -F -Q "$img.part" >/dev/null 2>&1
    mnt=$(mktemp -d)
    ntfs-3g "$img.part" "$mnt"
    for ((i = 0; i < folders; i++)); do
      dir="$mnt/top$((i / 50))/folder$i"
      mkdir -p "$dir"
      (cd "$dir" && for ((j = 0; j < per_folder; j++)); do echo "file $j of folder $i" > "file_$j.txt"; done)
    done
    umount "$mnt"
    rmdir "$mnt"
    finish_image "$img"
  fi
  echo "$img"
}

filled_image() {
  local size_mib=$1 img
  img=$bench_dir/filled_${size_mib}m.img
  if [ ! -f "$img" ]; then
    mkdir -p "$bench_dir"
    echo "making $img (${size_mib} MiB of pseudo-random bytes)..." >&2
    # A fixed seed: the same bytes on every machine.
    # (openssl ends on the broken pipe once head has its bytes.)
    { openssl enc -aes-128-ctr -nosalt -pass pass:salvage-bench -pbkdf2 < /dev/zero 2>/dev/null || true; } \
      | head -c $(( size_mib * 1048576 )) > "$img.part"
    [ "$(stat -c %s "$img.part")" -eq $(( size_mib * 1048576 )) ] || { echo "could not make $img" >&2; return 1; }
    finish_image "$img"
  fi
  echo "$img"
}

raw_image() {
  local size_mib=$1 img files i mib f
  img=$bench_dir/raw_${size_mib}m.img
  if [ ! -f "$img" ] || [ ! -d "$img.files" ]; then
    mkdir -p "$bench_dir"
    echo "making $img (${size_mib} MiB of random bytes with photos and samples)..." >&2
    rm -rf "$img.files"
    mkdir -p "$img.files"
    for i in 1 2 3; do
      convert -size 3000x2000 "plasma:fractal" -quality 90 "$img.files/photo$i.jpg"
    done
    cp tests/fixtures/carve_samples/* "$img.files/"
    head -c "$(( size_mib * 1048576 ))" /dev/urandom > "$img.part"
    files=("$img.files"/*)
    i=0
    for (( mib = 1; mib + 4 < size_mib; mib += 4 )); do
      f=${files[$(( i % ${#files[@]} ))]}
      dd if="$f" of="$img.part" bs=1M seek="$mib" conv=notrunc status=none
      i=$(( i + 1 ))
    done
    finish_image "$img"
  fi
  echo "$img"
}

# Files under DIR whose bytes equal one of the files planted in raw IMAGE.
intact_count() {
  local img=$1 dir=$2
  find "$dir" -type f -print0 | xargs -0 -r sha256sum | awk '{ print $1 }' |
    grep -c -F -x -f <(sha256sum "$img.files"/* | awk '{ print $1 }') || true
}

# A plain read of an NTFS image's MFT, one dd per run of record 0's data
# attribute ("VCN LCN Length" rows, hexadecimal clusters, from ntfsinfo):
# prints the commands, and the MFT's size in MiB on stderr.
ntfs_mft_read() {
  local img=$1 cluster runs_hex ref="" mft_bytes=0 lcn len
  cluster=$(ntfsinfo -m "$img" 2>/dev/null | awk '/Cluster Size:/ { print $3; exit }')
  runs_hex=$(ntfsinfo -i 0 -v "$img" 2>/dev/null |
    awk '/Dumping attribute \$DATA/ { d = 1; next } /Dumping attribute/ { d = 0 }
         d && /Runlist:/ { r = 1; next } d && r && $1 ~ /^0x/ { print $2, $3; next } { r = 0 }')
  [ -n "$cluster" ] && [ -n "$runs_hex" ] || { echo "cannot read the MFT's runs with ntfsinfo" >&2; return 1; }
  while read -r lcn len; do
    ref+="dd if='$img' of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip=$(( lcn * cluster )) count=$(( len * cluster )) status=none; "
    mft_bytes=$(( mft_bytes + len * cluster ))
  done <<< "$runs_hex"
  echo "MFT $(( mft_bytes / 1048576 )) MiB in $(wc -l <<< "$runs_hex") run(s)" >&2
  echo "$ref"
}
