/*
 * Works out the main window's styles, rectangle and show command by arithmetic alone, creating
 * nothing itself.
 */
#include "app/startWindow.h"

using namespace plat;

StartWindow start_window(const Rect& work_area, const Rect& frame, bool fullscreen, int width, int height) {
  if (fullscreen) return {WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, SW_SHOW};
  Rect r;
  r.left = work_area.left + (work_area.right - width - work_area.left) / 2;
  r.top = work_area.top + (work_area.bottom - height - work_area.top) / 2;
  // Right and bottom are taken before left and top move: with a frame of -8 to 8, 1280 centred in
  // 1920 spans 312 to 1608.
  r.right = r.left + width + frame.right;
  r.bottom = r.top + height + frame.bottom;
  r.left += frame.left;
  r.top += frame.top;
  return {WS_EX_APPWINDOW,
          WS_OVERLAPPEDWINDOW,
          r.left,
          r.top,
          width > 0 ? r.right - r.left : CW_USEDEFAULT,
          height > 0 ? r.bottom - r.top : CW_USEDEFAULT,
          width > 0 ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED};
}
