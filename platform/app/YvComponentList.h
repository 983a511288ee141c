// The thirty platform components in the order of the component table's fields:
// X(id, field, interface, accessor); the Assert component has no accessor and is listed with N(...).
#pragma once

#define YV_COMPONENT_LIST(X, N)                                                                              \
    X(App, app, IYvApp, GetApp)                                                                              \
    X(ResourceLoader, resourceLoader, IYvResourceLoader, GetResourceLoader)                                  \
    N(Assert, assert_, IYvAssert)                                                                            \
    X(Exceptions, exceptions, IYvExceptions, GetExceptions)                                                  \
    X(Callstack, callstack, IYvCallstack, GetCallstack)                                                      \
    X(Log, log, IYvLog, GetLog)                                                                              \
    X(Settings, settings, IYvSettings, GetSettings)                                                          \
    X(Localization, localization, IYvLocalization, GetLocalization)                                          \
    X(Monitor, monitor, IYvMonitor, GetMonitor)                                                              \
    X(DXGI, dxgi, IYvDXGI, GetDXGI)                                                                          \
    X(D3D, d3d, IYvD3D, GetD3D)                                                                              \
    X(ADL, adl, IYvADL, GetADL)                                                                              \
    X(Nvidia, nvidia, IYvNvidia, GetNvidia)                                                                  \
    X(SwapChain, swapChain, IYvSwapChain, GetSwapChain)                                                      \
    X(Steam, steam, IYvSteam, GetSteam)                                                                      \
    X(Epic, epic, IYvEpic, GetEpic)                                                                          \
    X(Ansel, ansel, IYvAnsel, GetAnsel)                                                                      \
    X(NvShadowPlay, nvShadowPlay, IYvNvShadowPlay, GetNvShadowPlay)                                          \
    X(MiniDump, miniDump, IYvMiniDump, GetMiniDump)                                                          \
    X(FailDialog, failDialog, IYvFailDialog, GetFailDialog)                                                  \
    X(GameWindow, gameWindow, IYvGameWindow, GetGameWindow)                                                  \
    X(Input, input, IYvInput, GetInput)                                                                      \
    X(RazerChroma, razerChroma, IYvRazerChroma, GetRazerChroma)                                              \
    X(EyeTracker, eyeTracker, IYvEyeTracker, GetEyeTracker)                                                  \
    X(Actions, actions, IYvActions, GetActions)                                                              \
    X(GameState, gameState, IYvGameState, GetGameState)                                                      \
    X(Launcher, launcher, IYvLauncher, GetLauncher)                                                          \
    X(Benchmark, benchmark, IYvBenchmark, GetBenchmark)                                                      \
    X(ConfigDialog, configDialog, IYvConfigDialog, GetConfigDialog)                                          \
    X(DLSS, dlss, IYvDLSS, GetDLSS)
