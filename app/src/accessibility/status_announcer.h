#pragma once

#include "app_export.h"
#include "src/notifications/desktop_alerts.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <qqmlintegration.h>

namespace vantra {

class SituationService;

// Which looks at the selected area a screen reader hears of: a change of its status, once. The first
// sight of an area (first data, another area chosen) and a refresh without an index say nothing; an
// area without an index keeps its last known status, so a gap never repeats the same change.
class APP_EXPORT StatusAnnouncementRules {
public:
    bool update(const QString &canonicalName, AlertStatus status);
    void reset()
    {
        m_area.clear();
        m_status = AlertStatus::unknown;
    }

private:
    QString m_area;
    AlertStatus m_status = AlertStatus::unknown;
};

// An empty item on the dashboard that tells assistive technology when a refresh changes the
// selected area's status ("München: Red"). Its accessible role and name are set in QML (role alert
// message, name its text).
class APP_EXPORT StatusAnnouncer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit StatusAnnouncer(QQuickItem *parent = nullptr);

    // The service to follow; the program's own when none is set before the item is complete.
    void setSituation(SituationService *situation);
    QString text() const { return m_text; }

    // One look at the selected area, as after each change of the situation.
    void check();
    void announce(const QString &text);

signals:
    void textChanged();
    void announced(const QString &text);

protected:
    void componentComplete() override;

private:
    QPointer<SituationService> m_situation;
    QMetaObject::Connection m_watching;
    StatusAnnouncementRules m_rules;
    QString m_text;
};

} // namespace vantra
