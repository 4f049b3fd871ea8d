// Face backup pins: for some faces, the surface backup (SurfaceBackups.h) that the backup look-up answers
// for the face before the key's first entry in the backup table, while its layer is the current one.
//
// A pin is set for the saved backups of a stroke still open: the line mode's mid-stroke save pins each face
// to its first saved backup, and an undo record restored pins its faces to the backups it lists. They end
// with the backups they name (the surface undo write, the stroke reverted, the backups cleared) and with the
// face records (the model's faces freed; a swap of the models' faces swaps their pins).
//
// Most of the time no face is pinned, and a model holds millions of faces: the pins are kept beside the
// face records, one pointer per face only while at least one face is pinned (none otherwise), and a face
// the table does not reach reads unpinned. The records are only ever appended to or freed as a whole, so
// a face number names the same face for as long as its pin lasts.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct FaceLayerTexels;

class FaceBackupPins {
 public:
  // The backup face `face` is pinned to; null for none (and for any face number the pins do not reach).
  FaceLayerTexels* Of(int32_t face) const {
    return face >= 0 && size_t(face) < Pins.size() ? Pins[size_t(face)] : nullptr;
  }
  // Pins `face` (>= 0) to `record`; a null record unpins it.
  void Pin(int32_t face, FaceLayerTexels* record) {
    if (!record) {
      Unpin(face);
      return;
    }
    if (face < 0) return;
    if (size_t(face) >= Pins.size()) Pins.resize(size_t(face) + 1, nullptr);
    if (!Pins[size_t(face)]) ++Pinned;
    Pins[size_t(face)] = record;
  }
  // Unpins `face` when it is pinned to `from` (to anything when `from` is null).
  void Unpin(int32_t face, const FaceLayerTexels* from = nullptr) {
    const FaceLayerTexels* pinned = Of(face);
    if (!pinned || (from && pinned != from)) return;
    Pins[size_t(face)] = nullptr;
    if (--Pinned == 0) Clear();
  }
  // Unpins every face (and gives the table back).
  void Clear() {
    std::vector<FaceLayerTexels*>().swap(Pins);
    Pinned = 0;
  }
  bool Empty() const { return Pinned == 0; }
  void Swap(FaceBackupPins& o) {
    Pins.swap(o.Pins);
    std::swap(Pinned, o.Pinned);
  }

 private:
  std::vector<FaceLayerTexels*> Pins;  // by face number; as long as the highest face pinned so far
  int64_t Pinned = 0;                  // the non-null entries
};
