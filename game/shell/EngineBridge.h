// Connects the engine to the porting layer: the engine's platform-log lines go to yv::GetLog(), and its
// fatal errors reach the given game shell. Connect after the component table exists and disconnect
// before it is destroyed; main thread, while no other thread logs.
#pragma once

namespace qel {
class GameShell;
}

void ConnectEngineToPlatform(qel::GameShell* shell);
void DisconnectEngineFromPlatform();
