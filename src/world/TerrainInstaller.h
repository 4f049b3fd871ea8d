// The terrain's place in the program: the static renderer built before the entry point (ActiveTerrain), the
// ground height every FieldPatch and the RTS camera read, and the crop meshes of FieldPatch nodes.
#pragma once

// Links the static terrain renderer into the program, installs the height query and the FieldPatch mesh
// factory, and logs "Terrain renderer installed". Called by the start-up with the other engine libraries.
void InstallTerrain();
