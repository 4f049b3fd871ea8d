// The freeze mask of the painted model: the per-sample values the freeze tool paints (0 free .. 1 frozen),
// the condition that decides how far a sample freezes, the two per-texel operations of the region engine,
// the whole-model commands and the mask file.
//
// Settings are process-wide (the tool's panel binds them by address). The condition reads the mode, the
// neighbour distance FREEZE_DETAILS, the height slope and the colour threshold, and the Ctrl state sampled
// at the tool's latest frame. Every form that evaluates the condition (the stroke, the area application,
// the whole-model command) first converts FREEZE_DIFF into the slope 100 x FREEZE_DIFF and the colour
// threshold (1 - FREEZE_DIFF) x 256 (PrepareFreezeCondition), so a given slider value freezes the same
// samples whichever form runs.
//
// Mask file (little-endian): u32 tag 0x46524932; u32 face count; per face a code byte: 0 no samples, 1 all
// below 0.001, 2 all above 0.999, 3 mixed, then u8 width, u8 height and width x height f32 values row by
// row. The one-byte sizes cannot describe a grid side above 255: such a model is refused, never written
// with a wrapped size. A file read is checked whole (tag, face count, codes, sizes, every byte present)
// before one value changes; a stored grid that differs from the face's is resampled bilinearly (a
// one-wide side is constant along that axis), and a mixed block stored for a face that has no samples is
// skipped. User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class BinStream;
class PolyMesh;
struct StrokeTarget;

// ---- settings ----
extern int32_t FreezeMode;      // 0 by pen, 1 top points, 2 bottom points, 3 by colour, 4 by inverse colour
extern int32_t FreezeCommand;   // pending whole-model command 1..6; 0 none
extern float FREEZE_DIFF;       // 0..1 (0.8): colour tolerance and height sensitivity
extern int32_t FREEZE_DETAILS;  // 1..10 (2): grid distance of the height modes' neighbours
extern float FREEZE_SMOOTH;     // 0..1 (1.0): strength of the Shift smoothing
extern float FreezeHeightSlope; // slope of the height modes (800 until the first conversion)
extern float FreezeColorThreshold;  // colour distance (0..255 units) below which a colour mode keeps free
extern bool FreezeCtrlState;    // Ctrl held at the tool's latest frame: unfreeze / inverted condition

// Sets FreezeHeightSlope = 100 x FREEZE_DIFF and FreezeColorThreshold = (1 - FREEZE_DIFF) x 256.
void PrepareFreezeCondition();

// The sample's freedom c in 0..1 (1 keeps it free, 0 freezes it fully) by FreezeMode; Ctrl inverts it.
// Reads target.Face, GridX, GridY and Sample (its position, normal and colour); neighbours through the
// model's GetCellSamples.
float FreezeCondition(PolyMesh& model, const StrokeTarget& target);

// Per-texel operations (PenTexelCallback) on the region engine's model; both answer 0.
// Freezing raises the mask towards (1 - c) x pen weight, unfreezing (Ctrl) lowers it towards
// 1 - c x weight; beyond the pen rim nothing changes.
float FreezeTexel(float scale, StrokeTarget* target, float radius, float falloff);
// The mask moves towards the mean of the four diagonal neighbours by FREEZE_SMOOTH; no pen weight.
float SmoothFreezeTexel(float scale, StrokeTarget* target, float radius, float falloff);

// Whole-model commands; each first writes a freeze undo record.
void FreezeByCondition(PolyMesh& model);
void UnfreezeAll(PolyMesh& model);
void InvertFreeze(PolyMesh& model);
// k = 1.0 blurs (each value takes its axis neighbours' mean), k = -0.5 sharpens; results clamped to 0..1.
void FilterFreeze(PolyMesh& model, float k);

// ---- the mask file ----
constexpr uint32_t kFreezeFileTag = 0x46524932;

// Writes the model's mask. False, nothing written, when a face to be stored whole has a grid side above
// 255 (the reason in `error`).
bool WriteFreezeMaskFile(BinStream& out, PolyMesh& model, std::string* error);

// A mask file checked against a model, ready to apply.
struct FreezeMaskFile {
  struct Face {
    uint8_t Code = 0;
    int32_t W = 0, H = 0;       // stored grid (code 3)
    std::vector<float> Values;  // W x H (code 3), row by row
  };
  std::vector<Face> Faces;
};
// Reads and checks the whole file (bytes `data`, `size`) against the model's face count; false with the
// reason when the tag or count differs, a code is unknown, a stored grid is empty, or bytes are missing.
bool ParseFreezeMaskFile(const uint8_t* data, int64_t size, const PolyMesh& model, FreezeMaskFile& out,
                         std::string* error);
// Puts a checked file into the model (touching each changed face for undo and marking it dirty).
void ApplyFreezeMaskFile(PolyMesh& model, const FreezeMaskFile& file);
