// The UV tool library's services to the layers below it: the import's texture-coordinate choices
// ("FULL_UNWRAP" and "REMAIN_CLUSTERS") are answered here through the painting library's
// ImportUvHooks. The program installs them at start-up (a static initialiser of this library, which is
// linked whole); tests call InstallUvToolServices themselves. Calling it again changes nothing.
#pragma once

void InstallUvToolServices();
