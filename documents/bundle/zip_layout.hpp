// The byte layout of a bundle file, read from its own end record and central directory and proved
// against every entry's local header.
//
// The ZIP layer trusts the central directory alone: a local header with a broken signature, with
// another (even an escaping) name, other sizes or another method, entries whose bytes overlap,
// bytes before the first entry or between two entries, or a second archive appended after a valid
// one all open and read. A bundle is written by one writer in one pass, so its layout is exact:
// the entries follow each other from the file's first byte, each local header agrees with its
// central record, the central directory starts where the last entry ends and the end record (with
// its comment) ends the file. Anything else is refused.
//
// Called by the directory inspection on the caller's thread; it only reads the file.
#pragma once

#include <cstdint>

#include "documents/bundle/error.hpp"

struct zip;

namespace dizirev::documents {

// Checks the archive file open as `fd` (read with positioned reads, so the ZIP layer's own file
// position is untouched) of `length` bytes against the directory the ZIP layer read from it:
// the same entries in the same order with the same names, sizes, CRCs and methods, each local
// header matching its central record, and the exact layout above.
//
// Fails with `Zip` ("reading a ZIP directory entry", "Zip archive inconsistent") when the file is
// laid out otherwise, and with `Zip` ("reading a ZIP directory entry", "Read error: ...", the ZIP
// layer's wording of a failed read) when the file cannot be read.
BundleResult<void> check_archive_layout(struct zip* archive, int fd, std::uint64_t length);

}  // namespace dizirev::documents
