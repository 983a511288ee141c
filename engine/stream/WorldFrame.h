// The world's render frame through the render layer's device: the clear colour of the next frame, the
// frame's render (begin) and its finish (process and present), and runs of black frames for loading and
// level changes. Without a render layer device nothing is rendered and nothing fails.
//
// Main thread only. The clear colour lives for the process, starting at (0, 0, 0, 0); the screen-effects
// step of the black frames is a hook the effects code installs (none until installed).
#pragma once

#include <cstdint>

namespace qel {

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
// Four frames of one colour (callers pass 0, 0, 0: black), each: clear colour, RenderWorldFrame, the
// screen-effects step, FinishRenderFrame with true.
void RenderBlackFrames(float red, float green, float blue);
constexpr uint32_t BlackFrameCount = 4;

// The screen-effects step of the black frames (null: none).
using ScreenEffectsStep = void (*)();
void SetScreenEffectsStep(ScreenEffectsStep step);

} // namespace qel
