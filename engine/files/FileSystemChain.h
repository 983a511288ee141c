// The process-wide file-system chain and its steps, top first once the game has initialised:
//   ravor section layer -> threaded file system -> decompressing layer -> (DLC multi-file system) -> base
//   multi-file system [patch archive set, main archive set] -> each set's multi-file system -> native file
//   system.
// Every file the game reads is requested through the top (GetMultiFileSystem).
//
// All steps run on the main thread, at start-up, game initialisation and shutdown; the top pointer changes
// only there. The chain owns what its steps create (native file system, base multi-file system, main and
// patch sets, decompressing layer, threaded file system) and ShutdownFileSystems destroys them; no request
// may be pending then. A missing main archive is fatal ("Unable to open bigfile %s!"); a missing patch
// archive is no error.
#pragma once

#include "engine/files/FileSystem.h"

#include <cstdint>

class MultiFileSystem;

namespace qel {

class MSFileSystem;
class ThreadedFileSystem;
class ResolveDecompressor;
class SpecializedRavorArchiveFileSystem;

constexpr const char* MainArchiveSetName = "bigfile.000";
constexpr const char* PatchArchiveFileName = "PATCH1.000.ravor";

} // namespace qel

// The top file system every caller uses, and its replacement (used by the DLC system).
qel::FileSystem* GetMultiFileSystem();
void SetTopFileSystem(qel::FileSystem* fs);

MultiFileSystem* GetBaseMultiFileSystem();
qel::MSFileSystem* GetNativeFileSystem();
qel::ThreadedFileSystem* GetThreadedFileSystem();
qel::ResolveDecompressor* GetDecompressor();
qel::SpecializedRavorArchiveFileSystem* GetMainArchiveSet();
qel::SpecializedRavorArchiveFileSystem* GetPatchArchiveSet();

// Creates the base multi-file system and the native file system with the sources "native" and "local"
// (both rooted at root, the working folder when empty; "local" is the default); top = base.
void SetUpFileSystems(const char* root = "");
// Opens "bigfile.000" in front of the base multi-file system (fatal and false when it cannot be opened),
// then the patch archive when present; top = base.
bool MountMainArchives();
// Mounts a patch archive set (named with ".ravor") in front of the base multi-file system when its file
// exists; false when it does not.
bool MountPatchArchive(const char* name);
// top = a decompressing layer over the top.
void StackDecompressor();
// top = a threaded file system over the top.
void StackThreadedFileSystem();
// top = the ravor section layer over the top (the section system owns and destroys it).
void StackSectionLayer();
// Destroys what the steps created and clears the pointers.
void ShutdownFileSystems();

namespace qel {

// Reads a whole file through the top file system (with looseFiles, files lying loose on disk win over
// archive entries). Answers a heap block of size + 1 bytes ending in NUL, released with operator delete,
// and writes the size when asked; null for a missing or empty file or when no request can be made.
void* LoadWholeFile(const char* path, uint32_t reserved, bool looseFiles, uint64_t* outSize);

} // namespace qel
