// Names of the separate-debug-information sections and notes as the
// machine's own linker and objcopy write them.  Pelmora's tools call them by
// the system's spelling (".olvat_debuglink" and the like); the files that the
// build machine produces carry the platform's spelling, so the symbolizer
// reads these.  This is the one place where they are spelled.
//
// Stands in for: the section and note names of the platform's binary tools.
// Does not: describe the formats; only the names live here.
#pragma once

namespace debug_names {

// The build-id note section and the owner name of its notes.
constexpr const char kBuildIdSection[] = ".note.gnu.build-id";
constexpr const char kBuildIdOwner[] = "GNU";  // with its NUL: 4 bytes
// The debug link: a file name, padding, a CRC-32 word.
constexpr const char kDebugLinkSection[] = ".gnu_debuglink";
// The alternate (shared) debug file: a file name, then its build-id.
constexpr const char kDebugAltLinkSection[] = ".gnu_debugaltlink";
// The xz-compressed mini debug information.
constexpr const char kDebugDataSection[] = ".gnu_debugdata";

}  // namespace debug_names
