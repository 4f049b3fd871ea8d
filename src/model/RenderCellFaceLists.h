// The faces of each render cell, read through the cells' own face lists.
//
// In:  the render cells made by a cells build, each with the keys of its cells (8 x 8 x 8 at most; a
//      cell's key divided by 8 is its render cell's), and the cells' face lists (the model's CellFaces),
//      which the render cells read as they are when walked.
// Out: a render cell's faces, in increasing face number.
// Assumed: every face of a cell's list is in no other cell's list, and a walk of a cell's list gives its
//      faces in increasing number: a build lists the faces in face order, and a face added to a cell later
//      (a subdivision's child, which joins its parent's cell) is numbered past every face there before it.
//      So a render cell's faces in increasing number are the faces of its cells in the order they were
//      listed.
//
// A list of the faces of every render cell beside the cells' lists would hold every face twice: 4 bytes a
// face more. A walk here gathers its render cell's faces and sorts them; only the making of a render cell's
// buffers walks a render cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/KeyLists.h"

template <class Key>
class RenderCellFaceLists {
 public:
  using CellFaceLists = KeyLists<Key, int32_t, false>;
  // What a walk hands out: the render cell's key and a face.
  struct Entry {
    Key key;
    int32_t value;
  };

  explicit RenderCellFaceLists(CellFaceLists& cellFaces) : cellFaces_(&cellFaces) {}
  RenderCellFaceLists(const RenderCellFaceLists&) = delete;
  RenderCellFaceLists& operator=(const RenderCellFaceLists&) = delete;

  // Takes the render cells: render cell g (key keys[g]) is made of cells[start[g]] .. cells[start[g + 1] - 1].
  void Assign(std::vector<Key> keys, std::vector<int32_t> start, std::vector<Key> cells) {
    cells_.Assign(std::move(keys), std::move(start), std::move(cells));
  }
  void Clear() { cells_.Clear(); }
  bool IsEmpty() { return cells_.IsEmpty(); }

  // The faces of render cell `key`, in increasing number, into `faces` (emptied first).
  void FacesOf(const Key& key, std::vector<int32_t>& faces) {
    faces.clear();
    cells_.ForEach(key, [&](auto& cell) {
      cellFaces_->ForEach(cell.value, [&](auto& face) {
        faces.push_back(face.value);
        return true;
      });
      return true;
    });
    std::sort(faces.begin(), faces.end());
  }
  // How many faces render cell `key` has.
  int64_t Count(const Key& key) {
    int64_t n = 0;
    cells_.ForEach(key, [&](auto& cell) {
      cellFaces_->ForEach(cell.value, [&](auto&) {
        ++n;
        return true;
      });
      return true;
    });
    return n;
  }
  // Visits the faces of `key` in increasing number: fn(Entry&) answers false to stop the walk.
  template <class Fn>
  void ForEach(const Key& key, Fn&& fn) {
    std::vector<int32_t> faces;
    FacesOf(key, faces);
    Entry e{key, 0};
    for (const int32_t f : faces) {
      e.value = f;
      if (!fn(e)) return;
    }
  }
  // Every render cell's faces, the render cells in the order they were made: fn(key, face).
  template <class Fn>
  void ForEachEntry(Fn&& fn) {
    std::vector<Key> keys;
    cells_.ForEachEntry([&](const Key& key, const Key&) {
      if (keys.empty() || !(keys.back() == key)) keys.push_back(key);
    });
    std::vector<int32_t> faces;
    for (const Key& key : keys) {
      FacesOf(key, faces);
      for (const int32_t f : faces) fn(key, f);
    }
  }

  auto GetMemoryUse() const { return cells_.GetMemoryUse(); }

  // Swaps the render cells; each side keeps reading its own model's cell lists.
  void Swap(RenderCellFaceLists& o) { cells_.Swap(o.cells_); }

 private:
  CellFaceLists* cellFaces_;
  KeyLists<Key, Key, false> cells_;  // render cell key -> the keys of its cells
};

template <class Key, class K, class Fn>
void ForEachOfKey(RenderCellFaceLists<Key>& lists, const K& key, Fn&& fn) {
  lists.ForEach(Key(key), fn);
}
template <class Key>
bool HashIsEmpty(RenderCellFaceLists<Key>& lists) {
  return lists.IsEmpty();
}
