#pragma once
// TWebBrowser for scripts: a control that shows web pages through the browser module (see
// WebBrowserApi.h), with Navigate, the history, ReadyState, the DOM helpers (their values
// reach the page as data) and OnDownloadBegin, OnStatusTextChange, OnProgressChange.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterWebBrowserClass(orvanta::script::Engine &e, HostObjects &objects);
