#include "script/host/QtBinding.h"

#include "controls/TAForm.h"
#include "core/Dialogs.h"
#include "db/SqlLiterals.h"
#include "script/host/ScriptFont.h"
#include "util/PropertyReader.h"
#include "util/VclColor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

using orvanta::script::DynamicMember;
using orvanta::script::HostCall;
using orvanta::script::ScriptError;
using orvanta::script::Value;

namespace {

// The script type name of a Qt type, or nullptr when scripts cannot pass it.
const char *scriptType(int type)
{
    switch (type) {
    case QMetaType::QString: return "String";
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long: return "Integer";
    case QMetaType::Bool: return "Boolean";
    case QMetaType::Double: return "Double";
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return "TDateTime";
    case QMetaType::QVariant: return "Variant";
    default: return nullptr;
    }
}

int propertyIndex(const QMetaObject *meta, std::string_view upperName)
{
    QByteArray wanted = QByteArray(upperName.data(), qsizetype(upperName.size()));
    if (wanted == "NAME")
        wanted = "OBJECTNAME"; // a component's Name is its object name
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QByteArray(meta->property(i).name()).toUpper() == wanted)
            return i;
    return -1;
}

// A text property read for the fast path: the registry that checks the handle, the
// property's index, and for the texts of Qt's own classes their getter itself (the same
// function the property system would reach through two levels of qt_metacall).
struct TextRead {
    const HostObjects *objects = nullptr;
    PropertyReader property;
    QString (*direct)(QObject *) = nullptr;
};

QString (*directTextGetter(const QMetaProperty &prop))(QObject *)
{
    const QMetaObject *declaredBy = prop.enclosingMetaObject();
    const QByteArray name = prop.name();
    if (declaredBy == &QLineEdit::staticMetaObject && name == "text")
        return [](QObject *o) { return static_cast<QLineEdit *>(o)->text(); };
    if (declaredBy == &QLabel::staticMetaObject && name == "text")
        return [](QObject *o) { return static_cast<QLabel *>(o)->text(); };
    if (declaredBy == &QAbstractButton::staticMetaObject && name == "text")
        return [](QObject *o) { return static_cast<QAbstractButton *>(o)->text(); };
    if (declaredBy == &QComboBox::staticMetaObject && name == "currentText")
        return [](QObject *o) { return static_cast<QComboBox *>(o)->currentText(); };
    return nullptr;
}

Value readText(const void *data, uint32_t self, void *)
{
    const auto *read = static_cast<const TextRead *>(data);
    QObject *o = read->objects->objectOf(self);
    if (!o)
        throw ScriptError("The object no longer exists", "EAccessViolation");
    if (read->direct)
        return str(read->direct(o));
    return str(read->property.readString(o));
}

} // namespace

bool RunScriptEvent(orvanta::script::Engine &engine, const std::string &handler, std::vector<Value> &args)
{
    QString message;
    bool ok = false;
    engine.clearError();
    try {
        engine.callVar(handler, args);
        ok = engine.lastError().ok;
        if (!ok && engine.lastError().className != "EHalt")
            message = QString::fromStdString(engine.lastError().message + " at " + engine.lastError().position());
    } catch (const ScriptError &e) {
        if (e.className != "EHalt")
            message = QString::fromStdString(e.message);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    if (!message.isEmpty())
        Dialogs::instance().messageBox(nullptr, message + QStringLiteral(" in ") + QString::fromStdString(handler),
                                       QStringLiteral("Script error"), Dialogs::Error, Dialogs::Ok);
    return ok;
}

uint32_t HostObjects::handleOf(QObject *object)
{
    if (!object)
        return 0;
    auto it = m_handles.constFind(object);
    if (it != m_handles.constEnd() && m_engine.isValid(*it))
        return *it;
    const uint32_t h = m_engine.registerObject(object, scriptClassOf(object));
    m_handles.insert(object, h);
    m_watches << QObject::connect(object, &QObject::destroyed, [this, h, object] {
        m_engine.invalidate(h);
        m_handles.remove(object);
    });
    return h;
}

namespace {
// Never destroyed: a host installed for the whole run ends after the statics of this file.
QHash<const orvanta::script::Engine *, HostObjects *> &registries()
{
    static auto *map = new QHash<const orvanta::script::Engine *, HostObjects *>;
    return *map;
}
} // namespace

HostObjects::HostObjects(orvanta::script::Engine &engine) : m_engine(engine)
{
    registries().insert(&engine, this);
    // Free on a Qt object the script did not make (a project form, one of its controls, a
    // part a control owns such as a grid's column or a chart title's font, Screen,
    // Application) would pull it from under the player, which keeps using it: refused. The
    // script's own objects are freed by their deleters (once the running event is over, for
    // widgets) and never reach this guard; neither do objects that are no QObjects.
    m_engine.setFreeGuard([this](uint32_t handle, void *) {
        QObject *o = objectOf(handle);
        if (!o || o->property("_orvScript").toBool())
            return;
        const std::string cls = m_engine.classOf(handle);
        const QString name = o->objectName();
        const std::string what =
            name.isEmpty() || name.startsWith(QLatin1Char('_')) ? "this " + cls : name.toStdString() + " (" + cls + ")";
        throw orvanta::script::ScriptError(
            "Cannot free " + what
                + ": it belongs to the player, which frees it itself. Hide it or close its form "
                  "instead; only objects the script created itself may be freed.",
            "EInvalidOperation");
    });
}

HostObjects::~HostObjects()
{
    m_engine.setFreeGuard({});
    for (const QMetaObject::Connection &c : m_watches)
        QObject::disconnect(c);
    if (registries().value(&m_engine) == this)
        registries().remove(&m_engine);
}

HostObjects &HostObjects::of(const orvanta::script::Engine &engine)
{
    HostObjects *objects = registries().value(&engine);
    if (!objects)
        throw orvanta::script::ScriptError("The script host is not set up", "EInvalidOperation");
    return *objects;
}

QObject *HostObjects::objectOf(uint32_t handle) const
{
    // A handle may name one of the engine's own objects or a data set, which are no QObjects;
    // only pointers this registry handed out are taken for one (the lookup compares addresses
    // and touches nothing).
    void *p = m_engine.resolve(handle);
    if (!p)
        return nullptr;
    auto *o = static_cast<QObject *>(p);
    auto it = m_handles.constFind(o);
    return it != m_handles.constEnd() && *it == handle ? o : nullptr;
}

std::string HostObjects::scriptClassOf(const QObject *object) const
{
    auto own = m_own.constFind(object);
    if (own != m_own.constEnd())
        return *own;
    for (const QMetaObject *m = object->metaObject(); m; m = m->superClass()) {
        auto it = m_classes.constFind(QByteArray(m->className()));
        if (it != m_classes.constEnd())
            return *it;
    }
    return "TObject";
}

Value HostObjects::toValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return v.typeId() == QMetaType::QString ? str(QString()) : Value::null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long: return Value::integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value::number(v.toDouble());
    case QMetaType::QString: return str(v.toString());
    case QMetaType::QStringList: return str(v.toStringList().join(QStringLiteral("\r\n")));
    case QMetaType::QDateTime: return Value::number(ToTDateTime(v.toDateTime()));
    case QMetaType::QDate: return Value::number(ToTDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime: return Value::number(ToTDateTime(ZeroDateTime().date(), v.toTime()));
    default: break;
    }
    if (v.metaType().flags() & QMetaType::PointerToQObject)
        return Value::object(handleOf(v.value<QObject *>()));
    return str(v.toString());
}

QVariant HostObjects::toVariant(const Value &v, int type) const
{
    switch (type) {
    case QMetaType::QString: return v.isNull() ? QString() : qstr(v);
    case QMetaType::Int: return int(v.toInt());
    case QMetaType::UInt: return uint(v.toInt());
    case QMetaType::LongLong: return qlonglong(v.toInt());
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Double: return v.toFloat();
    case QMetaType::QDateTime: return FromTDateTime(v.toFloat());
    case QMetaType::QDate: return FromTDateTime(v.toFloat()).date();
    case QMetaType::QTime: return FromTDateTime(v.toFloat()).time();
    default: break;
    }
    if (v.isObject())
        return QVariant::fromValue(objectOf(v.rawHandle()));
    if (v.isNull() || v.isUnassigned())
        return QVariant();
    if (v.isBool())
        return v.rawBool();
    if (v.isInt())
        return qlonglong(v.rawInt());
    if (v.isFloat())
        return v.rawFloat();
    return qstr(v);
}

void HostObjects::bindClass(const QMetaObject *meta, const char *scriptName, const char *ancestor)
{
    // The slots every widget has (show, hide, setFocus, repaint...) are bound once, on
    // TControl, and those of every QObject on TComponent; a class whose script ancestors
    // include that class adds only its own. Binding them again per class was most of the
    // cost of starting a script.
    int first = 0;
    if (meta != &QObject::staticMetaObject && meta != &QWidget::staticMetaObject) {
        if (meta->inherits(&QWidget::staticMetaObject)) {
            if (!m_classes.contains("QWidget"))
                bindClass(&QWidget::staticMetaObject, "TControl", "TComponent");
            if (m_engine.inherits(ancestor, "TControl"))
                first = QWidget::staticMetaObject.methodCount();
        } else if (m_classes.contains("QObject") && m_engine.inherits(ancestor, "TComponent")) {
            first = QObject::staticMetaObject.methodCount();
        }
    } else if (meta == &QWidget::staticMetaObject && m_classes.contains("QObject")
               && m_engine.inherits(ancestor, "TComponent")) {
        first = QObject::staticMetaObject.methodCount();
    }
    m_classes.insert(QByteArray(meta->className()), scriptName);
    auto b = m_engine.addClass(scriptName, ancestor);

    // Invokable methods and public slots, the most derived of each name.
    QSet<QByteArray> seen;
    for (int i = meta->methodCount() - 1; i >= first; --i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal || m.methodType() == QMetaMethod::Constructor
            || m.access() != QMetaMethod::Public || m.parameterCount() > 4)
            continue;
        const QByteArray upper = m.name().toUpper();
        if (seen.contains(upper))
            continue;
        QByteArray decl;
        bool ok = true;
        for (int p = 0; p < m.parameterCount(); ++p) {
            const char *t = scriptType(m.parameterType(p));
            if (!t) {
                ok = false;
                break;
            }
            decl += (p ? "; " : "") + QByteArray("A") + QByteArray::number(p) + ": " + t;
        }
        const char *ret = m.returnType() == QMetaType::Void ? "" : scriptType(m.returnType());
        if (!ok || !ret)
            continue;
        seen.insert(upper);
        QByteArray text = (*ret ? "function " : "procedure ") + m.name();
        if (!decl.isEmpty())
            text += "(" + decl + ")";
        if (*ret)
            text += QByteArray(": ") + ret;
        b.method(std::string_view(text.constData(), size_t(text.size())), [this, m](HostCall &c) {
            QObject *o = objectOf(c.self);
            if (!o)
                throw ScriptError("The object no longer exists", "EAccessViolation");
            QVariant args[4];
            QGenericArgument g[4];
            for (int p = 0; p < m.parameterCount(); ++p) {
                args[p] = toVariant(c.args[size_t(p)], m.parameterType(p));
                args[p].convert(QMetaType(m.parameterType(p)));
                g[p] = QGenericArgument(QMetaType(m.parameterType(p)).name(), args[p].constData());
            }
            QVariant result;
            if (m.returnType() != QMetaType::Void)
                result = QVariant(QMetaType(m.returnType()));
            QGenericReturnArgument r = m.returnType() == QMetaType::Void
                ? QGenericReturnArgument()
                : QGenericReturnArgument(QMetaType(m.returnType()).name(), result.data());
            m.invoke(o, Qt::DirectConnection, r, g[0], g[1], g[2], g[3]);
            if (m.returnType() != QMetaType::Void)
                c.result = toValue(result);
        });
    }

    // Properties by name, and a form's components by name.
    b.resolver([this, meta](std::string_view upper) -> std::optional<DynamicMember> {
        // These VCL names win over Qt's own properties of the same spelling (Qt's width and
        // height are read-only, its font is a value, not an object, and a control is Visible
        // when it is not hidden, whether or not its window shows).
        // An object that is no widget (a margin, a font, a button of an edit) keeps its own
        // property of such a name.
        static const std::string_view first[] = {"LEFT", "TOP", "WIDTH", "HEIGHT", "FONT", "COLOR", "HINT", "VISIBLE"};
        const int index = propertyIndex(meta, upper);
        const bool ownProperty = index >= 0 && !meta->inherits(&QWidget::staticMetaObject);
        if (!ownProperty && std::find(std::begin(first), std::end(first), upper) != std::end(first))
            if (auto alias = vclAlias(upper))
                return alias;
        if (index >= 0) {
            const QMetaProperty prop = meta->property(index);
            DynamicMember d;
            const char *t = scriptType(prop.metaType().id());
            d.type = t ? t : "Variant";
            d.writable = prop.isWritable();
            // Property indexes hold in subclasses too, so the property is read by index
            // rather than looked up by name on every access.
            if (prop.metaType().id() == QMetaType::QString) {
                // Texts, the properties scripts read most, go straight into a QString: the
                // read through a QVariant built and destroyed one for every access.
                auto read = std::make_shared<TextRead>(TextRead{this, PropertyReader(prop), directTextGetter(prop)});
                d.getter = [read](HostCall &c) { c.result = readText(read.get(), c.self, c.instance); };
                d.fast = {&readText, read};
            } else {
                d.getter = [this, prop](HostCall &c) {
                    QObject *o = objectOf(c.self);
                    if (!o)
                        throw ScriptError("The object no longer exists", "EAccessViolation");
                    c.result = toValue(prop.read(o));
                };
            }
            d.setter = [this, prop](HostCall &c) {
                QObject *o = objectOf(c.self);
                if (!o)
                    throw ScriptError("The object no longer exists", "EAccessViolation");
                if (!c.args.empty())
                    prop.write(o, toVariant(c.args[0], prop.metaType().id()));
            };
            return d;
        }
        return vclAlias(upper);
    });
}

// The published properties of the VCL base classes that scripts use, on every widget: the
// geometry, visibility, caption or text, hint and tag, read and written as the user sees them.
std::optional<DynamicMember> HostObjects::vclAlias(std::string_view upper)
{
    using Get = std::function<QVariant(QWidget *)>;
    using Set = std::function<void(QWidget *, const QVariant &)>;
    auto make = [this](const char *type, Get get, Set set) {
        DynamicMember d;
        d.type = type;
        d.writable = bool(set);
        d.getter = [this, get](HostCall &c) {
            auto *w = qobject_cast<QWidget *>(objectOf(c.self));
            if (!w)
                throw ScriptError("The object no longer exists", "EAccessViolation");
            c.result = toValue(get(w));
        };
        if (set)
            d.setter = [this, set](HostCall &c) {
                auto *w = qobject_cast<QWidget *>(objectOf(c.self));
                if (!w)
                    throw ScriptError("The object no longer exists", "EAccessViolation");
                if (!c.args.empty())
                    set(w, toVariant(c.args[0]));
            };
        return std::optional<DynamicMember>(d);
    };
    // A window's caption is its title; a control's is its Caption or Text property.
    auto caption = [](QWidget *w) -> QVariant {
        if (w->isWindow())
            return w->windowTitle();
        const QVariant c = w->property("Caption");
        return c.isValid() ? c : w->property("text");
    };
    auto setCaption = [](QWidget *w, const QVariant &v) {
        if (w->isWindow())
            w->setWindowTitle(v.toString());
        else if (w->property("Caption").isValid())
            w->setProperty("Caption", v.toString());
        else
            w->setProperty("text", v.toString());
    };
    const std::string_view n = upper;
    if (n == "LEFT")
        return make(
            "Integer", [](QWidget *w) { return w->x(); },
            [](QWidget *w, const QVariant &v) { w->move(v.toInt(), w->y()); });
    if (n == "TOP")
        return make(
            "Integer", [](QWidget *w) { return w->y(); },
            [](QWidget *w, const QVariant &v) { w->move(w->x(), v.toInt()); });
    if (n == "WIDTH")
        return make(
            "Integer", [](QWidget *w) { return w->width(); },
            [](QWidget *w, const QVariant &v) { w->resize(v.toInt(), w->height()); });
    if (n == "HEIGHT")
        return make(
            "Integer", [](QWidget *w) { return w->height(); },
            [](QWidget *w, const QVariant &v) { w->resize(w->width(), v.toInt()); });
    if (n == "VISIBLE")
        return make(
            "Boolean", [](QWidget *w) { return w->isWindow() ? w->isVisible() : !w->isHidden(); },
            [](QWidget *w, const QVariant &v) { w->setVisible(v.toBool()); });
    if (n == "ENABLED")
        return make(
            "Boolean", [](QWidget *w) { return w->isEnabled(); },
            [](QWidget *w, const QVariant &v) { w->setEnabled(v.toBool()); });
    if (n == "CAPTION")
        return make("String", caption, setCaption);
    if (n == "TEXT")
        return make(
            "String",
            [caption](QWidget *w) {
                const QVariant t = w->property("text");
                return t.isValid() ? t : caption(w);
            },
            [setCaption](QWidget *w, const QVariant &v) {
                if (w->property("text").isValid())
                    w->setProperty("text", v.toString());
                else
                    setCaption(w, v);
            });
    if (n == "HINT")
        return make(
            "String", [](QWidget *w) { return w->toolTip(); },
            [](QWidget *w, const QVariant &v) { w->setToolTip(v.toString()); });
    if (n == "COLOR")
        return make(
            "Integer",
            [](QWidget *w) -> QVariant {
                const QVariant stored = w->property("_orvColor");
                return stored.isValid() ? stored.toInt()
                                        : VclColor::fromQColor(w->palette().color(w->backgroundRole()));
            },
            [](QWidget *w, const QVariant &v) {
                const QColor c = VclColor::toQColor(v.toInt(), w->palette());
                w->setProperty("_orvColor", v.toInt());
                if (!c.isValid())
                    return;
                QPalette p = w->palette();
                p.setColor(QPalette::Base, c);
                p.setColor(QPalette::Window, c);
                w->setPalette(p);
                w->setAutoFillBackground(true);
            });
    if (n == "FONT") {
        DynamicMember d;
        d.type = "TFont";
        d.writable = false;
        d.getter = [this](HostCall &c) {
            auto *w = qobject_cast<QWidget *>(objectOf(c.self));
            if (!w)
                throw ScriptError("The object no longer exists", "EAccessViolation");
            c.result = Value::object(handleOf(ScriptFont::of(w)));
        };
        return d;
    }
    if (n == "SHOWHINT")
        return make(
            "Boolean", [](QWidget *w) { return w->property("_orvShowHint").toBool() || !w->toolTip().isEmpty(); },
            [](QWidget *w, const QVariant &v) {
                w->setProperty("_orvShowHint", v.toBool());
                if (!v.toBool())
                    w->setToolTip(QString());
                else if (w->toolTip().isEmpty())
                    w->setToolTip(w->property("Hint").toString());
            });
    if (n == "TABSTOP")
        return make(
            "Boolean", [](QWidget *w) { return bool(w->focusPolicy() & Qt::TabFocus); },
            [](QWidget *w, const QVariant &v) { w->setFocusPolicy(v.toBool() ? Qt::StrongFocus : Qt::ClickFocus); });
    if (n == "TABORDER")
        return make(
            "Integer",
            [](QWidget *w) -> QVariant {
                TAForm *f = TAForm::ownerForm(w);
                return f ? f->tabOrders.value(w, -1) : -1;
            },
            Set());
    if (n == "ITEMINDEX")
        return make(
            "Integer", [](QWidget *w) { return w->property("currentIndex"); },
            [](QWidget *w, const QVariant &v) { w->setProperty("currentIndex", v.toInt()); });
    if (n == "ACTIVEPAGEINDEX")
        return make(
            "Integer", [](QWidget *w) { return w->property("currentIndex"); },
            [](QWidget *w, const QVariant &v) { w->setProperty("currentIndex", v.toInt()); });
    if (n == "ACTIVEPAGE") {
        DynamicMember d;
        d.type = "TComponent";
        d.getter = [this](HostCall &c) {
            auto *tabs = qobject_cast<QTabWidget *>(objectOf(c.self));
            if (!tabs)
                throw ScriptError("Not a page control", "EInvalidCast");
            c.result = Value::object(handleOf(tabs->currentWidget()));
        };
        d.setter = [this](HostCall &c) {
            auto *tabs = qobject_cast<QTabWidget *>(objectOf(c.self));
            auto *page = c.args.empty() || !c.args[0].isObject()
                ? nullptr
                : qobject_cast<QWidget *>(objectOf(c.args[0].rawHandle()));
            if (tabs && page && tabs->indexOf(page) >= 0)
                tabs->setCurrentWidget(page);
        };
        return d;
    }
    if (n == "DATE" || n == "TIME") {
        const bool date = n == "DATE";
        return make(
            "TDateTime",
            [date](QWidget *w) -> QVariant {
                const QDateTime dt = w->property("DateTime").isValid()
                    ? w->property("DateTime").toDateTime()
                    : QDateTime(w->property("Date").toDate(), QTime(0, 0));
                return date ? QVariant(dt.date()) : QVariant(dt.time());
            },
            [date](QWidget *w, const QVariant &raw) {
                // Scripts hand over TDateTime numbers.
                const QDateTime v = raw.canConvert<double>() && raw.typeId() != QMetaType::QDateTime
                    ? FromTDateTime(raw.toDouble())
                    : raw.toDateTime();
                if (!w->property("DateTime").isValid()) {
                    w->setProperty("Date", v.date());
                    return;
                }
                QDateTime dt = w->property("DateTime").toDateTime();
                if (date)
                    dt.setDate(v.date());
                else
                    dt.setTime(v.time());
                w->setProperty("DateTime", dt);
            });
    }
    if (n == "TAG")
        return make(
            "Integer", [](QWidget *w) { return w->property("_orvTag").toInt(); },
            [](QWidget *w, const QVariant &v) { w->setProperty("_orvTag", v.toInt()); });
    return std::nullopt;
}

void HostObjects::bindForm(TAForm *form)
{
    const std::string base = scriptClassOf(form);
    const std::string name = "TForm_" + form->objectName().toStdString();
    auto b = m_engine.addClass(name, base);
    QPointer<TAForm> f(form);
    b.resolver([this, f](std::string_view upper) -> std::optional<DynamicMember> {
        if (!f)
            return std::nullopt;
        const QString wanted = QString::fromUtf8(upper.data(), qsizetype(upper.size()));
        for (QWidget *w : f->components()) {
            if (w->objectName().toUpper() != wanted)
                continue;
            DynamicMember d;
            d.type = scriptClassOf(w);
            d.writable = false;
            d.stable = true; // the same component while it lives
            // The component's handle is kept for the next read (frmMain.Edit in a loop); a
            // handle the engine has since dropped is looked up again.
            d.getter = [this, c = QPointer<QWidget>(w), handle = uint32_t(0)](HostCall &call) mutable {
                if (!c)
                    throw ScriptError("The component no longer exists", "EAccessViolation");
                if (!handle || m_engine.resolve(handle) != static_cast<QObject *>(c.data()))
                    handle = handleOf(c);
                call.result = Value::object(handle);
            };
            return d;
        }
        return std::nullopt;
    });
    m_own.insert(form, name);
}
