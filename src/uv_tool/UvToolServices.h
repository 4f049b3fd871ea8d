// The UV tool library's services to the layers below it: the import's texture-coordinate choices
// ("FULL_UNWRAP" and "REMAIN_CLUSTERS") are answered here through the painting library's
// ImportUvHooks, and the conformal core's progress goes to the progress box. The program's wiring
// (program_wiring/ProgramWiring.cpp) installs them; tests call InstallUvToolServices themselves. Calling it again
// changes nothing.
#pragma once

void InstallUvToolServices();
