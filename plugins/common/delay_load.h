// Our modules delay-load some system libraries (the ACM, the cryptography provider FFmpeg's
// random seed uses): each is loaded at the first call into it instead of with the module.
#pragma once

namespace tunari_plugin {

// From now on, a delay-loaded library is loaded from the system folder by its full path, so
// that a copy planted beside the modules or the program cannot stand in for it. Call it
// before the first call into such a library (a static initialiser, or initialise()).
void LoadDelayedLibrariesFromSystemFolder();

} // namespace tunari_plugin
