// The file dialogs' hook, subclass and preview panel, and the mesh and image previews.
//
// Mesh preview: the mesh is triangulated, given unit normals and moved and scaled into the unit sphere at
// load; each redraw turns it by the inverse of the rotation (160 - drag y, -300 - drag x, 0) (angle mode
// 0), pushes it 2.4 units away and projects it with a left-handed 50-degree perspective into the picture,
// shaded by |n . (0, 0, -1)| with the polygon's material through a float depth buffer. The mesh itself is
// never changed by a redraw.
#include "comms/cWin32FileDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "comms/cIO.h"
#include "comms/cImage.h"
#include "comms/cMatrix.h"
#include "comms/cMesh.h"
#include "comms/cSphere.h"
#include "comms/cText.h"
#include "platform/win/Cursor.h"
#include "platform/win/File.h"
#include "platform/win/KeyState.h"
#include "platform/win/Messages.h"

namespace comms {
namespace cWin32 {

namespace {

// Both messages stay between HookProc and CALLBACK_SubclassProc: the hook sends them right after
// installing the procedure, which consumes them instead of passing them on.
constexpr UINT kSetDialogObject = WM_USER + 1;
constexpr UINT kSetPreviousProc = WM_USER + 2;

// Set by Show while the modal dialog runs. HookProc finds its object here and answers FALSE to
// everything while it is null.
FileDialog* gShown = nullptr;
// Show resets the drag but RefreshPreview does not, so the turn reached with one file carries over
// to the next file picked in the same dialog.
FileDialogDrag gDrag;
// The subclassed common dialog window.
WNDPROC gPreviousProc = nullptr;
FileDialog* gSubclassed = nullptr;
// Once OK is pressed, edit changes no longer reload the preview; kSetDialogObject clears the flag
// when a dialog is subclassed.
bool gOkPressed = false;

// Watches WM_COMMAND and still forwards it, so the dialog's own handling is unchanged. The two
// private messages are answered here, and 0 is returned while no previous procedure is known.
LRESULT CALLBACK_SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kSetDialogObject) {
    gSubclassed = reinterpret_cast<FileDialog*>(lParam);
    gOkPressed = false;
    return 0;
  }
  if (message == kSetPreviousProc) {
    gPreviousProc = reinterpret_cast<WNDPROC>(lParam);
    return 0;
  }
  if (message == WM_COMMAND) {
    if (LOWORD(wParam) == IDOK) gOkPressed = true;
    // Typing produces an edit change in the combo box rather than a CDN_SELCHANGE, so the hook
    // alone would miss it.
    if (LOWORD(wParam) == 1148 && HIWORD(wParam) == CBN_EDITCHANGE && !gOkPressed && gSubclassed)
      gSubclassed->RefreshPreview();
  }
  return gPreviousProc ? platform::CallWindowProc(gPreviousProc, window, message, wParam, lParam) : 0;
}

// Returns TRUE so that the enumeration goes on until all three controls have been met. A control
// that is not found leaves its handle as it was.
BOOL FindPreviewControls(HWND control, LPARAM lParam) {
  auto* d = reinterpret_cast<FileDialog*>(lParam);
  switch (platform::GetDlgCtrlID(control)) {
    case FileDialog::kPictureId: d->picture = control; break;
    case FileDialog::kNameId: d->name = control; break;
    case FileDialog::kDescriptionId: d->description = control; break;
    default: break;
  }
  return TRUE;
}

void SetText(HWND control, const char* text) {
  if (control) platform::SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// FALSE leaves a message to the default handling; TRUE is returned only for the picture's
// WM_DRAWITEM. The hook window is a child of the real dialog, hence the GetParent call before
// addressing the dialog's own controls.
UINT_PTR HookProc(HWND hookWindow, UINT message, WPARAM wParam, LPARAM lParam) {
  FileDialog* d = gShown;
  if (!d) return FALSE;
  switch (message) {
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (!n) return FALSE;
      HWND dlg = platform::GetParent(hookWindow);
      if (n->hdr.code == CDN_INITDONE) {
        cCenterWindow(dlg, nullptr);
        d->hook = hookWindow;
        d->dialog = dlg;
        d->fileNameField = platform::GetDlgItem(dlg, kFileNameId);
        platform::SendMessage(dlg, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("Load"));
        // OK starts disabled; RefreshPreview enables it when the name field leads to an existing
        // file that is not a folder.
        platform::EnableWindow(platform::GetDlgItem(dlg, IDOK), false);
        platform::EnumChildWindows(dlg, &FindPreviewControls, reinterpret_cast<LPARAM>(d));
        // The procedure must be in place before the two messages are sent, because only
        // CALLBACK_SubclassProc understands them. The value returned here is what later messages
        // are forwarded to.
        const LONG_PTR previous =
            platform::SetWindowLongPtr(dlg, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CALLBACK_SubclassProc));
        platform::SendMessage(dlg, kSetDialogObject, 0, reinterpret_cast<LPARAM>(d));
        platform::SendMessage(dlg, kSetPreviousProc, 0, previous);
        return FALSE;
      }
      if (n->hdr.code == CDN_SELCHANGE || n->hdr.code == CDN_FILEOK) {
        // Asked with no buffer, the dialog answers the size it needs, terminator included: "a.obj"
        // gives 6. The second call fills a buffer of that size, and the last byte is zeroed so the
        // text ends even if that call wrote less.
        const LRESULT length = platform::SendMessage(dlg, CDM_GETSPEC, 0, 0);
        if (length > 0 && length < 0x10000) {
          char* buffer = new char[static_cast<size_t>(length)];
          platform::SendMessage(dlg, CDM_GETSPEC, static_cast<WPARAM>(length), reinterpret_cast<LPARAM>(buffer));
          buffer[length - 1] = 0;
          // The name goes into the field first, since RefreshPreview reads the field and not the
          // notification.
          SetText(d->fileNameField, buffer);
          delete[] buffer;
        }
        d->RefreshPreview();
        return FALSE;
      }
      // A bare name is resolved in the folder shown, so the same text can mean another file after
      // a folder change.
      if (n->hdr.code == CDN_FOLDERCHANGE) d->RefreshPreview();
      return FALSE;
    }
    case WM_LBUTTONDOWN: {
      POINT p;
      RECT r;
      // Without a current file there is nothing to turn. Cursor and picture rectangle are both in
      // screen coordinates, so they compare directly.
      if (d->currentFile.IsEmpty() || !platform::GetCursorPos(&p) || !platform::GetWindowRect(d->picture, &r))
        return FALSE;
      if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return FALSE;
      // The capture keeps moves and the button release coming to the hook window after the cursor
      // leaves the picture.
      platform::SetCapture(hookWindow);
      gDrag.dragging = true;
      gDrag.last = p;
      return FALSE;
    }
    case WM_MOUSEMOVE: {
      POINT p;
      if (!gDrag.dragging || !platform::GetCursorPos(&p)) return FALSE;
      // Adds the step since the last move to the running offsets, so a second drag continues from
      // the angle where the first one stopped. The redraw is requested without erasing, because
      // DrawPicture fills the whole bitmap itself.
      const int dx = p.x - gDrag.last.x, dy = p.y - gDrag.last.y;
      gDrag.offsetX += dx;
      gDrag.offsetY += dy;
      gDrag.last = p;
      if (dx != 0 || dy != 0) platform::InvalidateRect(d->picture, nullptr, FALSE);
      return FALSE;
    }
    case WM_LBUTTONUP:
      if (!gDrag.dragging) return FALSE;
      platform::ReleaseCapture();
      gDrag.dragging = false;
      return FALSE;
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (wParam != static_cast<WPARAM>(FileDialog::kPictureId) || !dis) return FALSE;
      d->DrawPicture(dis->rcItem.right - dis->rcItem.left, dis->rcItem.bottom - dis->rcItem.top);
      if (d->preview.IsEmpty()) return TRUE;
      const cBitmapInfoHeader& h = d->preview.Info();
      BITMAPINFO info;
      info.bmiHeader.biWidth = h.width;
      info.bmiHeader.biHeight = h.height;
      info.bmiHeader.biBitCount = h.bitCount;
      info.bmiHeader.biCompression = BI_RGB;
      info.bmiHeader.biSizeImage = h.imageSize;
      // DrawPicture has just given the preview the size of the item rectangle, so the pixels are
      // copied without scaling.
      platform::SetDIBitsToDevice(dis->hDC, 0, 0, static_cast<DWORD>(h.width), static_cast<DWORD>(h.height), 0, 0, 0,
                                  static_cast<UINT>(h.height), d->preview.Pixels(), &info, DIB_RGB_COLORS);
      return TRUE;
    }
    default: return FALSE;
  }
}

// n elements whose values are for the caller to write; false when the memory is not there.
bool SetCount(cList<float>& list, int n) {
  // The capacity is checked again after Resize to notice a failed allocation. A smaller n keeps
  // the larger buffer, so redraws of the same mesh do not allocate.
  if (list.capacity < n) list.Resize(n);
  if (list.capacity < n) return false;
  list.count = n;
  return true;
}

// One filled polygon as a fan from its first corner, each triangle wound as the fill needs.
void FillFan(cBitmap& bitmap, const float (*p)[2], int n, const cRgb& colour) {
  // n corners give n - 2 triangles, and fewer than three give none. The fan covers the outline
  // exactly only for shapes like the two convex bands of DrawEmptySign.
  for (int i = 1; i + 1 < n; ++i) {
    const float* a = p[0];
    const float* b = p[i];
    const float* c = p[i + 1];
    // A positive cross product means the wrong winding: (0,0), (1,0), (0,1) gives 1, so the last
    // two corners are exchanged.
    if ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0) std::swap(b, c);
    bitmap.FillTriangle(a, b, c, colour);
  }
}

}  // namespace

FileDialog* GetShownFileDialog() { return gShown; }
const FileDialogDrag& GetFileDialogDrag() { return gDrag; }

// The structure keeps the title and filter pointers, so both texts must outlive the dialog object.
// It also points at fileName, initialFolder and the template bytes inside this object, which is
// why the object must not be copied.
FileDialog::FileDialog(HWND owner, const char* folder, const char* title, const char* filter) {
  ofn.lStructSize = kOpenFileNameSize;
  ofn.FlagsEx = OFN_EX_NOPLACESBAR;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = fileName;
  ofn.nMaxFile = sizeof(fileName);
  ofn.lpstrTitle = title;
  ofn.lpfnHook = &HookProc;
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER |
              OFN_ENABLESIZING | OFN_ENABLETEMPLATEHANDLE;
  SetInitialFolder(folder);

  dialogTemplate.Begin("", 0x54000004, 0x10000, 0, 0, 200, 130, "Fixedsys", 10);
  dialogTemplate.AddItem("Static", "", 0x50000001, 0, 0, 4, 105, 10, kNameId);
  dialogTemplate.AddItem("Static", "", 0x1000000D, 0, 4, 14, 96, 96, kPictureId);
  dialogTemplate.AddItem("Static", "", 0x50000000, 0, 4, 112, 96, 18, kDescriptionId);
  dialogTemplate.AddItem("Static", "", 0x10000000, 0, 101, 0, 99, 130, kPlacementId);
  // With OFN_ENABLETEMPLATEHANDLE this field carries the template in memory. It is taken after the
  // last AddItem because appending may move the bytes.
  ofn.hInstance = reinterpret_cast<HINSTANCE>(const_cast<byte*>(dialogTemplate.Bytes()));
}

// Clears the process-wide pointers that still name this object, so that the hook and the subclass
// procedure cannot reach it afterwards.
FileDialog::~FileDialog() {
  if (gShown == this) gShown = nullptr;
  if (gSubclassed == this) gSubclassed = nullptr;
  preview.Free();
}

// Starts from the executable's folder, which is also the result for a null or empty text. Only a
// text beginning with '/' is looked up on disk; one beginning with '\' is appended without a
// check, and "maps" simply replaces the folder.
void FileDialog::SetInitialFolder(const char* text) {
  char exe[MAX_PATH * 4] = {};
  platform::GetModuleFileNameA(nullptr, exe, sizeof(exe));
  cStr folder(exe);
  folder = folder.GetPath();
  if (text && *text) {
    // An absolute path of this system begins with '/': it names its own folder when that exists.
    const DWORD a = text[0] == '/' ? platform::GetFileAttributes(text) : INVALID_FILE_ATTRIBUTES;
    const bool ownFolder = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    if ((text[0] == '/' || text[0] == '\\') && !ownFolder)
      folder.AppendPath(text + 1);
    else
      folder = text;
  }
  folder.Replace('/', '\\');
  initialFolder = folder;
  // The assignment above may move the string's storage, so the pointer has to be taken again.
  ofn.lpstrInitialDir = initialFolder.c_str();
}

// Runs the dialog modally. The hook finds this object through gShown, so that is set before the
// call and cleared after it. The chosen file is reported in currentFile, which RefreshPreview kept
// up to date during the run, and not through fileName.
int FileDialog::Show() {
  const std::string cwd = platform::GetCurrentDirectory();
  currentFile = "";
  gShown = this;
  gDrag = FileDialogDrag();
  fileName[0] = 0;
  ofn.lpstrInitialDir = initialFolder.c_str();
  const int result = platform::GetOpenFileNameA(&ofn);
  // Frees the preview data only; currentFile stays for the caller when a file was chosen.
  Unload();
  gShown = nullptr;
  gSubclassed = nullptr;
  // The windows are gone with the dialog. Null handles make SetText and RefreshPreview skip them.
  hook = dialog = picture = name = fileNameField = description = nullptr;
  // The next Show opens in the folder of the file chosen now; after a cancel the old folder stays.
  if (result)
    SetInitialFolder(currentFile.GetPath().c_str());
  else
    currentFile = "";
  platform::SetCurrentDirectory(cwd.c_str());
  return result;
}

// Called for selection, folder and typing alike. It rebuilds the full path from the name field,
// and does nothing when that path is already current. Otherwise it replaces the loaded data, the
// two texts and the state of OK, then asks for a redraw.
void FileDialog::RefreshPreview() {
  char typed[260] = {};
  if (fileNameField) platform::SendMessage(fileNameField, WM_GETTEXT, sizeof(typed), reinterpret_cast<LPARAM>(typed));
  cStr path(typed);
  if (path.GetPath().IsEmpty()) {
    // The folder the dialog shows (it never changes the current directory).
    char folder[MAX_PATH * 4] = {};
    if (!dialog ||
        platform::SendMessage(dialog, CDM_GETFOLDERPATH, sizeof(folder), reinterpret_cast<LPARAM>(folder)) <= 0)
      cStr::Copy(folder, platform::GetCurrentDirectory().c_str(), sizeof(folder));
    path.DefaultPath(folder);
  }
  // One selection can arrive through several notifications; this keeps the file from being loaded
  // once for each.
  if (cStrEqualNoCase(path.c_str(), currentFile.c_str())) return;
  const DWORD a = platform::GetFileAttributes(path.c_str());
  const bool usable = a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  if (dialog) platform::EnableWindow(platform::GetDlgItem(dialog, IDOK), usable);
  cStr shownName, shownDescription;
  if (usable) {
    currentFile = path;
    // Load of the mesh dialog overwrites its pointer without deleting the old mesh, so Unload must
    // come first.
    Unload();
    Load(path.c_str(), shownDescription);
    shownName = path.GetFileTitle();
    // A title of 22 characters is shown whole; a longer one is cut to 22 plus the dots, 25 in all.
    if (shownName.Length() > 22) {
      shownName = shownName.Left(22);
      shownName += "...";
    }
  } else {
    currentFile = "";
    Unload();
    shownName = "No Preview";
  }
  SetText(name, shownName.c_str());
  SetText(description, shownDescription.c_str());
  if (picture) platform::InvalidateRect(picture, nullptr, FALSE);
}

void FileDialog::DrawPicture(int width, int height) {
  if (width <= 0 || height <= 0) return;
  // The bitmap is kept between redraws and made anew only when the control's size has changed.
  if (preview.Width() != width || preview.Height() != height) preview.Create(width, height);
  const DWORD face = platform::GetSysColor(COLOR_BTNFACE);  // 0x00BBGGRR
  // The low byte is red: 0x00C8D0D4 gives red D4, green D0, blue C8.
  preview.Fill({static_cast<uint8_t>(face), static_cast<uint8_t>(face >> 8), static_cast<uint8_t>(face >> 16)});
  if (!currentFile.IsEmpty())
    RenderPreview(preview, gDrag.offsetX, gDrag.offsetY);
  else
    DrawEmptySign(preview);
}

// Draws two crossing diagonal bands in a centred square with about 20 pixels of margin on the
// shorter side. For 200 x 160 the side is 120, so L = 40, T = 20, R = 160 and B = 140. Sides of 14
// or less are skipped, since each band end takes 7 pixels from two edges.
void FileDialog::DrawEmptySign(cBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const int side = (w < h ? w : h) - 40;
  if (side <= 14) return;
  const float L = static_cast<float>((w - side) / 2), T = static_cast<float>((h - side) / 2);
  const float R = static_cast<float>(w) - L, B = static_cast<float>(h) - T;
  const cRgb grey = cRgbFromColor(cColor(0.25f, 0.25f, 0.25f, 1));
  const float band1[6][2] = {{L, T}, {L, T + 7}, {R - 7, B}, {R, B}, {R, B - 7}, {L + 7, T}};
  const float band2[6][2] = {{L, B}, {L + 7, B}, {R, T + 7}, {R, T}, {R - 7, T}, {L, B - 7}};
  FillFan(bitmap, band1, 6, grey);
  FillFan(bitmap, band2, 6, grey);
}

// ---- Meshes ----

MeshFileDialog::MeshFileDialog(HWND owner, const char* folder, const char* title)
    : FileDialog(owner, folder, title, "All Mesh Files\0*.OBJ\0OBJ\0*.OBJ\0") {}

// Unload is called here because the base destructor runs after the derived part is gone and could
// not reach this override.
MeshFileDialog::~MeshFileDialog() { Unload(); }

void MeshFileDialog::Unload() {
  delete mesh;
  mesh = nullptr;
}

// Expects Unload to have run. An unreadable, empty or invalid mesh leaves mesh null and the
// description untouched, and RenderPreview then draws nothing over the background. Validation
// comes before the steps that walk the polygons.
void MeshFileDialog::Load(const char* path, cStr& description) {
  mesh = cIO::LoadMesh(path);
  if (!mesh) return;
  if (mesh->Positions.Count() < 1 || mesh->GetPolygonCount() < 1 || !mesh->Validate(false)) {
    Unload();
    return;
  }
  // RenderPreview draws only records of degree 3.
  mesh->Triangulate();
  if (mesh->Normals.Count() < 1) {
    mesh->CalcNormals();
  } else {
    // One normal outside the tolerance is enough to have all of them normalised; the shading uses
    // their z as an intensity and so needs unit length.
    bool unit = true;
    for (const cVec3& n : mesh->Normals) unit = unit && n.IsNormalized(0.001f);
    if (!unit)
      for (cVec3& n : mesh->Normals) n.NormalizeOr(cVec3(0, 0, 1));
  }
  const cSphere bounds = cSphereOfPoints(mesh->Positions.items, mesh->Positions.Count());
  // With centre (2,0,0) and radius 4, the point (6,0,0) becomes (1,0,0). A mesh whose points
  // coincide has radius 0 and is only moved. Uniform scaling leaves the normals valid.
  const float k = bounds.radius > 0 ? 1 / bounds.radius : 1;
  for (cVec3& p : mesh->Positions) p = (p - bounds.centre) * k;
  description += cStrf("Verts: %d\tMtls: %d\nTris: %d", mesh->Positions.Count(), mesh->Materials.Count(),
                       mesh->GetPolygonCount());
}

// Works in two passes: all positions and normals are turned and projected once into scratch, then
// the triangles pick their corners from there by index. Shared corners are thus computed once, and
// the mesh stays as loaded.
void MeshFileDialog::RenderPreview(cBitmap& bitmap, int offsetX, int offsetY) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return;
  const int count = w * h;
  if (depth.Count() != count && !SetCount(depth, count)) return;
  // Depths left from the previous angle would hide parts of the new picture, so each redraw starts
  // over.
  for (float& z : depth) z = 3.4028235e38f;
  if (!mesh) return;

  // t is the tangent of half the 50-degree view. Seen from 2.4 units away, a unit sphere spans
  // asin(1 / 2.4) = 24.6 degrees to each side, so it just fits a square picture.
  const float zn = 0.2f, zf = 1000.0f, t = std::tan(25.0f * 3.14159265358979f / 180.0f);
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  // m22 and m32 make the depth after division run from -1 at zn to 1 at zf.
  const float m00 = 1 / (t * aspect), m11 = 1 / t, m22 = (zf + zn) / (zf - zn), m32 = -2 * zn * zf / (zf - zn);
  const float s = std::fmax(w / 2.0f, h / 2.0f);
  // The inverse of a rotation is its transpose; row vector times the transpose.
  const cMat3 r = cMat3FromAnglesZXY(0, 160.0f - static_cast<float>(offsetY), -300.0f - static_cast<float>(offsetX));
  auto turn = [&r](const cVec3& v) {
    return cVec3(v.Dot(r.Row(0)), v.Dot(r.Row(1)), v.Dot(r.Row(2)));
  };
  const int np = mesh->Positions.Count(), nn = mesh->Normals.Count();
  // One block holds four floats per position followed by one per normal: 8 positions and 6 normals
  // take 38 floats, and shade begins at 32. Both pointers go stale when scratch grows.
  if (!SetCount(scratch, 4 * np + nn)) return;
  float* screen = scratch.items;      // x, y, depth, valid per position
  float* shade = scratch.items + 4 * np;  // per normal
  for (int i = 0; i < np; ++i) {
    cVec3 p = turn(mesh->Positions[i]);
    p.z += 2.4f;
    // (p, 1) times the projection: w = z.
    const float cw = p.z;
    float* o = screen + 4 * i;
    // Guards the division; triangles using such a position are dropped later. Positions normalised
    // by Load lie at z of about 1.4 to 3.4.
    if (cw == 0) {
      o[3] = 0;
      continue;
    }
    o[0] = p.x * m00 / cw * s + w / 2.0f;
    o[1] = p.y * m11 / cw * s + h / 2.0f;
    // Scaling the depth by the positive s keeps the order of near and far.
    o[2] = (p.z * m22 + m32) / cw * s;
    o[3] = 1;
  }
  // The absolute value lights both sides of a surface alike: a turned normal (0.6, 0, -0.8) gives
  // 0.8.
  for (int i = 0; i < nn; ++i) shade[i] = std::fabs(turn(mesh->Normals[i]).z);

  const cMaterial fallback;
  const cPolyRecord* poly = mesh->Polygons.items;
  const int records = mesh->Polygons.Count();
  // Polygons are stored as a header record with Degree and Material, followed by Degree corner
  // records. A triangle at 0 fills records 0 to 3 and the next header is at 4.
  for (int at = 0; at < records;) {
    const int degree = poly[at].Degree;
    // The last corner is at + degree and must lie inside the list. A degree below 1 also ends the
    // walk, since a negative one could step backwards.
    if (degree < 1 || at + degree >= records) break;
    if (degree == 3) {
      float points[9], intensities[3];
      // Cleared for a bad corner or for a triangle within one row, such as y values 10.2, 10.5 and
      // 10.9. The 1e9 limit in that test keeps the casts to int in range.
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        const cPolyRecord& corner = poly[at + 1 + k];
        if (corner.Position < 0 || corner.Position >= np || screen[4 * corner.Position + 3] == 0) {
          ok = false;
          break;
        }
        std::memcpy(points + 3 * k, screen + 4 * corner.Position, 3 * sizeof(float));
        // A corner without a valid normal is drawn at full intensity.
        intensities[k] = corner.Normal >= 0 && corner.Normal < nn ? shade[corner.Normal] : 1.0f;
      }
      // A triangle within one pixel row crosses no row: the fill would draw nothing (most triangles of a
      // dense mesh in a small picture).
      if (ok && std::fabs(points[1]) < 1e9f && std::fabs(points[4]) < 1e9f && std::fabs(points[7]) < 1e9f &&
          static_cast<int>(points[1]) == static_cast<int>(points[4]) &&
          static_cast<int>(points[4]) == static_cast<int>(points[7]))
        ok = false;
      const int m = poly[at].Material;
      const cMaterial& material = m >= 0 && m < mesh->Materials.Count() ? mesh->Materials[m] : fallback;
      if (ok) bitmap.FillPolygonShaded(points, intensities, 3, material, depth.items);
    }
    at += degree + 1;
  }
}

// ---- Images ----

ImageFileDialog::ImageFileDialog(HWND owner, const char* folder, const char* title)
    : FileDialog(owner, folder, title,
                 "All Image Files\0*.BMP;*.DDS;*.TGA\0BMP\0*.BMP\0DDS\0*.DDS\0TGA\0*.TGA\0") {}

ImageFileDialog::~ImageFileDialog() { Unload(); }

// In this class picture is the bitmap and hides the base class's window handle of the same name,
// which the base methods go on using.
void ImageFileDialog::Unload() { picture.Free(); }

// Copies the decoded image into picture, dropping alpha. When nothing could be read, picture stays
// as Unload left it and the size line is still appended.
void ImageFileDialog::Load(const char* path, cStr& description) {
  cImage* image = cIO::LoadImage(path);
  if (image) {
    picture.Create(image->width, image->height);
    const bool rgba = image->format == kImageRgba8;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        if (rgba) {
          // The 64-bit index matters for big images: at 40000 x 40000 the byte offset passes 6
          // billion.
          const byte* p = image->pixels + (int64_t(y) * image->width + x) * 4;
          picture.SetPixel(x, y, {p[0], p[1], p[2]});
        } else {
          picture.SetPixel(x, y, image->GetRgb8(x, y));
        }
      }
    // The image belongs to this method; picture has its own copy of the pixels by now.
    delete image;
  }
  description += cStrf("Size: %d x %d", picture.Width(), picture.Height());
}

void ImageFileDialog::RenderPreview(cBitmap& bitmap, int, int) {
  const int pw = picture.Width(), ph = picture.Height();
  if (pw <= 0 || ph <= 0) return;
  const int tw = bitmap.Width(), th = bitmap.Height();
  // The smaller ratio fits the whole image: 400 x 200 into 100 x 100 gives k = 0.25, a 100 x 50
  // area and oy = 25.
  const float k = std::fmin(static_cast<float>(tw) / pw, static_cast<float>(th) / ph);
  // Very flat images would round to 0: 1000 x 1 into 100 x 100 has a height of 0.1, raised to 1.
  const int w = std::max(1, static_cast<int>(k * pw)), h = std::max(1, static_cast<int>(k * ph));
  const int ox = static_cast<int>((tw - k * pw) / 2), oy = static_cast<int>((th - k * ph) / 2);
  for (int y = oy; y < oy + h; ++y)
    for (int x = ox; x < ox + w; ++x)
      bitmap.SetPixel(x, y, picture.SampleBilinear(static_cast<float>(x - ox) / w, static_cast<float>(y - oy) / h));
  bitmap.DrawText("0, 0", 0, 0);
  bitmap.DrawText("100, 100", 100, 100);
  bitmap.DrawText("100, 0", 100, 0);
  bitmap.DrawText("0, 100", 0, 100);
}

}  // namespace cWin32
}  // namespace comms
