// Conversion of a mesh file (OBJ, LWO or FBX, through the comms codecs) into an engine model (".c2m")
// beside it: one transform node per material with triangles, named after the material, holding the shader
// "building", the diffuse texture, the bump texture (stage 1) and a geometry "Geom" of 32-byte VertexUV3C
// vertices (position; normal, tangent and binormal packed x | y << 8 | z << 16 with -1..1 mapped to
// 1..255; u, v).
//
// Mesh to engine space: positions (x, y, z) become (100 x, 100 z, 100 y), normals (x, z, y), and every
// triangle's corners are emitted in reverse order. A vertex per distinct (position, texture coordinate,
// normal) triple of a material. Tangents and binormals are summed at the first emitted corner of each
// triangle; a triangle whose edge matrix does not invert adds none.
//
// Textures: the diffuse map is the "map_Kd" line of the material's own "newmtl" block in the ".mtl" file
// beside the mesh, the bump map that name cut at its first '.' followed by "_bump.dds"; without an entry the
// material's name stands for both ("wall", "wall_bump.dds").
//
// A material with more than 65,535 vertices cannot be indexed by the 16-bit geometry: the conversion is
// refused (logged) and nothing is written.
#pragma once

// True when the ".c2m" file was written.
bool ConvertMeshToEngineModel(const char* path);
