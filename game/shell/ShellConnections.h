// The game shell's one start-up connection: every record through which the shell, the game states and the
// stream system reach other subsystems is filled with the services this build has (the frame services,
// the world and level services, the benchmark hooks and timers, the capture glue, the stream system's game
// hooks, the game states' hooks, and instance birth's and destruction's services). Entries whose subsystem
// does not exist stay empty and are skipped.
//
// Main thread, once, after the platform component table exists and before the game initialisation.
#pragma once

void ConnectGameShellServices(const char* commandLine);

// The instance part of it: fills the empty entries of the instance birth services with the services that
// exist and connects destruction to the object library and the script component.
void ConnectInstanceServices();
// The timelines: their clock and world queries, their instance connections and the world update's step.
void ConnectTimelineServices();
// The flammable components' pass, services and remote call (part of ConnectGameShellServices).
void ConnectFireServices();
// The cinematics' user interface: the menu lock and menu block, the HUD suppression and the skip widget
// (part of ConnectTimelineServices).
void ConnectTimelineUi();
// Dynamic hair: the world update's hair pass and the hair component's instance hooks (birth, attachment,
// disposal, frame steps, world matrices, unit cell groups, the world scene); entries already set are kept.
void ConnectDynamicHair();
