// Colour, specular and normal maps of the painted model, rasterised in texture space into a temporary
// 32-bit texture "TempRTC" and saved by the render system in the format of the file's extension.
//
// A saver fills the texture with the empty word 0x80808080, rasterises every face (only the current
// material's when `sourceUV` is set), grows the painted area into the empty texels (64 passes when saving,
// 1 when the path is empty; the edge-fill question and options decide as for every texture save) and saves.
// An empty path keeps "TempRTC" in the render system for the caller, who deletes it. The savers answer true
// when the file was written (or, for an empty path, the texture is ready); a failure is logged and shown.
#pragma once
#include <cstdint>

class PolyMesh;

// The name of the temporary texture of the savers.
constexpr const char* kTempMapTexture = "TempRTC";
// The word of a texel no face reached.
constexpr uint32_t kEmptyTexel = 0x80808080u;

// Reverses the order of `rows` rows of `stride` bytes (the stride rounded down to a multiple of 4).
void FlipImageRows(void* pixels, int rows, int stride);

bool SaveColorTexture(PolyMesh& model, const char* path, bool sourceUV);
bool SaveSpecularTexture(PolyMesh& model, const char* path, bool sourceUV);
bool SaveNormalTexture(PolyMesh& model, const char* path, bool tangentSpace, bool sourceUV);
// The colour map (when `colorPath` is given) and the specular map (when `specularPath` is), under one
// progress display.
void SaveTextures(PolyMesh& model, const char* colorPath, const char* specularPath, bool sourceUV);
