#pragma once
// A script's own MySQL connections: TMyConnection (with TMyConnectionOptions and
// TMyConnectionSSLOptions), TMyQuery over it, and TClientDataSet as a data set class. A
// script's connection is separate from the player's and closes when freed or at the end.
//
// Published: TMyConnection.Server, Port, Username, Password, Database, Options (Charset,
// ConnectionTimeout), SSLOptions (CACert, Cert, Key, ChipherList); TMyQuery.Connection.
// Added: Connect, Disconnect, ExecSQL, Connected, LoginPromt; TMyQuery.SQL, Execute,
// Open, Close, First, Next, Last, FieldByName, Fields, Eof, RecordCount.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterMyConnectionClasses(orvanta::script::Engine &e, HostObjects &objects);
