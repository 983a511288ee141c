// Start-up of the resolve system: the data root path put in front of the names a resource file lists, the
// allocator that section data are sized and allocated from, and the section-type table.
//
// InitResolveSystem runs once on the main thread before the first resource file is requested. The path
// must be shorter than 128 characters; a longer one is refused (fatal error) and the root stays empty.
#pragma once

namespace qel {

class Allocator;
class ResolveSection;

constexpr unsigned DataRootPathSize = 128;

void InitResolveSystem(const char* dataRootPath);
// Builds the section objects and stores them in the section-type table. The object of section type 6
// (sound banks) belongs to the sound subsystem: it is built through the factory that subsystem installs
// before start-up; without one, type 6 has no object.
void RegisterSectionTypes();
// The sound subsystem's builder of its sound-bank section object (null: none).
void SetSoundBankSectionFactory(ResolveSection* (*factory)());
// The data root path (empty before InitResolveSystem).
const char* GetDataRootPath();
// The section-data allocator (null before InitResolveSystem, then the default heap allocator).
Allocator* GetSectionDataAllocator();

} // namespace qel
