#pragma once
// Statement parameters for scripts (TParams, TParam, TDAParams) and the main form's SQLite
// connection (TSQLConnection, reached as frmMain.SQLConnection). See ParamClasses.cpp.
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

#include <QObject>

// The main form's SQLite connection as scripts see it: one object under the main form.
class SqlConnectionObject : public QObject {
    Q_OBJECT
public:
    explicit SqlConnectionObject(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("SQLConnection")); }
};

void RegisterParamClasses(orvanta::script::Engine &e, HostObjects &objects);
