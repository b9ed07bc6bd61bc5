#include "accessible_roles.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QWidget>
#include <mutex>

namespace varnatel {

namespace {

const char *const kRoleProperty = "varnatelAccessibleRole";
const char *const kPresentationalProperty = "varnatelPresentational";

/// The accessible object of a widget with a role of its own: Qt's widget object with that
/// role, exposing only the child controls that carry content.
class RoleWidget : public QAccessibleWidget
{
public:
    RoleWidget(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return int(Exposed().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = Exposed();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child) {
            return -1;
        }
        return int(Exposed().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    /// The child controls in creation order, which is the order they are read in: no windows
    /// of their own (popups, hints), no menus, nothing presentational.
    QList<QWidget *> Exposed() const
    {
        QList<QWidget *> exposed;
        for (QObject *object : widget()->children()) {
            auto *control = qobject_cast<QWidget *>(object);
            if (control && !control->isWindow() && !qobject_cast<QMenu *>(control) &&
                !control->property(kPresentationalProperty).toBool()) {
                exposed.append(control);
            }
        }
        return exposed;
    }
};

QAccessibleInterface *CreateRoleWidget(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget) {
        return nullptr;
    }
    const QVariant role = widget->property(kRoleProperty);
    return role.isValid() ? new RoleWidget(widget, static_cast<QAccessible::Role>(role.toInt()))
                          : nullptr;
}

} // namespace

void SetAccessibleRole(QWidget &widget, QAccessible::Role role)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&CreateRoleWidget); });
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

void SetPresentational(QWidget &widget, bool presentational)
{
    widget.setProperty(kPresentationalProperty, presentational);
}

} // namespace varnatel
