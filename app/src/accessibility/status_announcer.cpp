#include "status_announcer.h"

#include "src/situation/situation_data.h"
#include "src/situation/situation_service.h"

#include <QAccessible>

namespace vantra {

bool StatusAnnouncementRules::update(const QString &canonicalName, AlertStatus status)
{
    if (canonicalName != m_area) {
        // The user chose this area and hears it through its card; only its later changes are news.
        m_area = canonicalName;
        m_status = status;
        return false;
    }
    if (status == AlertStatus::unknown || status == m_status)
        return false;
    const bool known = m_status != AlertStatus::unknown;
    m_status = status;
    return known;
}

StatusAnnouncer::StatusAnnouncer(QQuickItem *parent)
    : QQuickItem(parent)
{
    // In the tree (a hidden item is not), but draws nothing and takes no input.
    setSize(QSizeF(1, 1));
}

void StatusAnnouncer::setSituation(SituationService *situation)
{
    disconnect(m_watching);
    m_situation = situation;
    m_rules.reset();
    if (!situation)
        return;
    m_watching = connect(situation, &SituationService::changed, this, &StatusAnnouncer::check);
    check();
}

void StatusAnnouncer::componentComplete()
{
    QQuickItem::componentComplete();
    if (!m_situation)
        setSituation(SituationService::instanceIfReady());
}

void StatusAnnouncer::check()
{
    const Area *area = m_situation ? m_situation->getSelectedArea() : nullptr;
    if (!area) {
        m_rules.reset();
        return;
    }
    if (m_rules.update(area->canonicalName(), alertStatusOf(*area)))
        announce(area->displayName() + QStringLiteral(": ") + area->getStatusLabel(false));
}

void StatusAnnouncer::announce(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        // QML binds the accessible name to the text, which reports NameChanged.
        emit textChanged();
    }
    // Qt 6.4 has no announcement event and no live regions. What reaches screen readers is an
    // alert: Alert for the bridges that forward it (Windows), and ObjectShow of an item in the
    // alert role, which the AT-SPI bridge passes on as "showing" and which Linux screen readers
    // read out with its name (Qt's AT-SPI bridge drops Alert). It is told once per change of the
    // selected area only, so it stays rare.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit announced(text);
}

} // namespace vantra
