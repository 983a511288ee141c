// The world's render frame through the render layer's device: the clear colour of the next frame, the
// frame's render (begin) and its finish (process and present), the loading frames with the view they
// capture, and the runs of empty frames that flush the renderer around level loads and level changes.
// Without a render layer device nothing is rendered and nothing fails.
//
// Main thread only. The clear colour lives for the process, starting at (0, 0, 0, 0); the screen-effects
// step of the empty frames is a hook the effects code installs (none until installed).
#pragma once

#include "engine/core/math/Matrix.h"

#include <cstdint>

namespace qel {

class IDrawable;
struct RenderCamera;

// Stores the colour of the next world frame: each component from 0 to 255 is multiplied by 1/255; alpha
// keeps its value. Answers the stored red.
float SetClearColour(float red, float green, float blue);
// The stored clear colour (red, green, blue, alpha), components 0 to 1.
const float* GetClearColour();
// Back to (0, 0, 0, 0) (start of a run; tests).
void ResetClearColour();

// Renders one frame of the world: the device's begin-frame wait and a frame cleared to the clear colour.
void RenderWorldFrame();
// Finishes and presents the frame: the device processes it and presents it, measuring both.
void FinishRenderFrame(bool finishFlag);
// The empty frames: four times the captured view's offset cleared, BeginLoadingFrame, the screen-effects
// step and EndLoadingFrame without a drawable. RenderBlackFrames is the same run with the clear colour set
// first (callers pass 0, 0, 0: black).
void RenderEmptyFrames();
void RenderBlackFrames(float red, float green, float blue);
constexpr uint32_t BlackFrameCount = 4;

// A loading frame: the device's frame begun, the world's jobs waited for, the scene readied for the frame,
// the device camera captured and view mode 0 set; its end lets the scene submit, draws the optional
// drawable with the captured view, finishes and presents the frame and frees the records of dumped units.
void BeginLoadingFrame();
void EndLoadingFrame(IDrawable* drawable);

// The view the loading frames render with: the camera's matrix with its second row's x, y and z negated,
// the near and far planes, the field of view, the aspect value and the view offset.
struct LoadingView {
    Matrix matrix;
    float nearPlane = 0.1f;
    float farPlane = 4000.0f;
    float fov = 0.0f;
    float aspect = 1.0f;
    float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
void CaptureView(const RenderCamera& camera);
const LoadingView& GetLoadingView();
// The offset CaptureView copies into the view (cleared before each empty frame).
void SetLoadingViewOffset(const float offset[4]);
// The drawable the last EndLoadingFrame drew (null when none).
const IDrawable* GetLastLoadingDrawable();

// The screen-effects step of the black frames (null: none).
using ScreenEffectsStep = void (*)();
void SetScreenEffectsStep(ScreenEffectsStep step);

} // namespace qel
