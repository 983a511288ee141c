// ConnectFrameServices: fills the main loop's frame services (game/shell/FrameServices.h) with the
// operations of the subsystems that exist, and installs the few hooks those operations need from the game
// shell (the frame step in seconds for the UI, the frame step and loop mode for the screen effects and
// the screen-effects step of the black frames, the network session for the UI event pump, the main loop's
// DismissUserNotice as the user manager's per-frame notice handler).
//
// Entries whose subsystem does not exist are left as they were (normally unconnected, so the frame skips
// them); entries it connects are overwritten. Main thread only; called at start-up before the first frame.
#pragma once

void ConnectFrameServices();
