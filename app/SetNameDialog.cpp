/*
 * Starts with default texts and announces a new name or title only when it differs from the stored
 * one.
 */
#include "SetNameDialog.h"

SetNameController::SetNameController()
    : m_name(QStringLiteral("Name"))
    , m_title(tr("Set Name"))
{
}

void SetNameController::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void SetNameController::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}
