// Texture helpers with the shapes of the Direct3D extension library: image information, textures made
// from image files in memory, saving textures and surfaces to files, mip-map filtering and normal maps.
//
// Image files: BMP, TGA, PNG and JPG (read and written with stb) and DDS (ImageFile.h, Dds.h). Sizes given
// as D3DX_DEFAULT (or 0) are the file's own, never rounded to a power of two (the device has no power-of-two
// limit); D3DX_DEFAULT (or 0) mip levels make a full chain, the levels the file lacks being filtered down
// from the level above; D3DFMT_UNKNOWN keeps the file's format. Mip levels are filtered with a 2 x 2 box
// whatever filter is named. Files are written under a temporary name and renamed, so a failed save never
// leaves a half-written file in place of a good one; the file kind is the caller's choice, whatever the
// path's extension says.
#pragma once
#include "platform/d3d/D3D9.h"

namespace platform {

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, DWORD colorKey, D3DXIMAGE_INFO* sourceInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT edge,
                                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                DWORD filter, DWORD mipFilter, DWORD colorKey,
                                                D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                                IDirect3DCubeTexture9** texture);
HRESULT D3DXCreateVolumeTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                                  D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                  DWORD colorKey, D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                                  IDirect3DVolumeTexture9** texture);

// Adjusts a texture request to what the device accepts: sizes within the device's limits (D3DX_DEFAULT or
// 0: 256), levels within the full chain (D3DX_DEFAULT or 0: the full chain), and, when `format` is given,
// a format the device holds for the usage (D3DFMT_UNKNOWN: A8R8G8B8).
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// BMP, TGA, PNG and JPG keep level 0 (8-bit colour, with alpha when the format has it, except JPG); DDS
// keeps the texture's format, levels and faces. Render targets are read back from the device.
HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT fileFormat, IDirect3DBaseTexture9* texture,
                               const PALETTEENTRY* palette);
HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT fileFormat, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* sourceRect);

// Fills the levels below `sourceLevel` (D3DX_DEFAULT: 0) from it.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, UINT sourceLevel, DWORD filter);

// Writes into level 0 of `destination` (same size as the source's level 0) the normals of the height field
// read from one channel of `source` (D3DX_CHANNEL_*; several: their average), scaled by `amplitude`:
// central differences, wrapping at the edges (mirroring with D3DX_NORMALMAP_MIRROR_U / _V), x toward the
// next column, y toward the row above, z out of the surface, each stored as (n + 1) / 2 in red, green and
// blue; alpha is opaque. D3DX_NORMALMAP_INVERTSIGN negates x and y. Lower levels are filtered from it.
HRESULT D3DXComputeNormalMap(IDirect3DTexture9* destination, IDirect3DTexture9* source, const PALETTEENTRY* palette,
                             DWORD flags, DWORD channel, float amplitude);

}  // namespace platform
