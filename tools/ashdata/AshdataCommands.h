// The data builder's commands, callable in-process (the program's main only installs the fatal-error
// behaviour and passes its arguments):
//   ashdata pack [--parts N] [--root NAME] [--mask HEX] [--spec N] [--compress stored|zlib|zstd]
//                [--block-size N] <source folder> <output folder>/<set name>
//   ashdata qlrm [--compress stored|zlib|zstd] [--block-size N] <input file> <output file>
//   ashdata specmasks <output file> <header line> [<hex mask> <archive name>]...
//   ashdata ls [--long] [--lang N] <folder>/<set name> | <data folder>
//   ashdata cat [--lang N] <folder>/<set name> | <data folder> <path>
//   ashdata drm <description file> <output folder>/<set name>
//   ashdata sample <output folder>
//   ashdata verify <data folder> [<path> ...]
//   ashdata dlc [--name NAME] [--id N] [--index N] [--order N] [--kind N] [--mount-level N] [--unmount-level
//   N]
//               [--feature NAME]... [--license NAME]... [--custom TEXT]... [--root NAME] [--mask HEX]
//               <source folder | -> <output folder>/<base name>
//   ashdata locals <text file> <output file>
//   ashdata script <listing file> <output folder>
// drm writes an archive set of the resource files a description lists (see DrmBuilder.h); sample writes the
// built-in sample data set; verify mounts a data folder as the game does and checks, with the engine's own
// readers, the archives' entries against their parts, the files the game reads at start-up and every
// resource file (only the named ones, when some are named), reporting each failure (fatal errors included)
// by file and a non-zero code (see DataSetVerifier.h).
// dlc writes a downloadable-content package: "<base name>.nfo" and, unless the source is "-", the archive
// "<base name>.ravor" of the folder's files (see DlcPackageBuilder.h).
// locals writes a localization table ("locals.bin") from its text form (see LocalsWriter.h).
// script assembles a script listing (see ScriptAssembler.h) and writes each class's section bytes
// (relocation table, then image) to "<output folder>/<section id>.section", naming each on out.
// Given a data folder, ls and cat mount it as the game does (native sources, base multi-file system,
// "bigfile.000", "PATCH1.000.ravor" when present, "game.specmasks.toc", the archives of one language,
// the decompressing layer): ls shows which layer serves each file, cat prints a file's unpacked bytes.
// An entry that lies outside its part file is named (by path where a manifest knows it, else by hash) on
// err and makes the code 1: cat then prints nothing, ls lists every other entry. ls --long adds each
// entry's part file (its path as opened) and byte offset in it: "<hash> <mask> <size> <part> <offset>
// <part file> <path>" for a set, "<path> <size> <layer> <part file> <offset>" for a data folder. Last on
// the line, after those fields, ls names the resource files "data\<name>.drm" that the set's zone list
// ("data\zonelist.ids") and object list ("data\objectlist.txt") list: " zone <id>", " object <id>" (both
// when a name is in both lists); a list the engine's reader refuses is named on err and makes the code 1.
// For a set, after those labels, each resource file names its script sections: " script <id> <class>" (the
// class name the script assembler keeps in the image, else "#<name symbol index>").
// Results go to out, messages to err; the answer is the process exit code (0 success). Archives are read
// through the engine's own archive file system on the native file system, so fatal errors of the engine
// go through its fatal path (the program makes those end the process with a non-zero code).
#pragma once

#include <cstdio>

namespace ashdata {

int RunAshdata(int argc, const char* const* argv, FILE* out, FILE* err);

// Makes every fatal error of the engine end the process with exit code 1 once its message is on standard
// error (the engine's log goes there when no platform log is installed). For the program's main.
void InstallFatalExit();

} // namespace ashdata
