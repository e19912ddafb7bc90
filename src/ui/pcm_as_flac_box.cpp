/*
 * Builds the PCM-as-FLAC check box, starting it from the saved setting and telling the controller
 * that state, then forwarding each toggle to the controller and the settings file.
 */
#include "ui/pcm_as_flac_box.h"

#include <QCheckBox>
#include <QSettings>

#include "core/app_delegate.h"
#include "ui/controls.h"
#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin {
namespace {

// $XDG_CONFIG_HOME/tavrelin/tavrelin.conf, beside the "Save to" choice.
QSettings settings() { return QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")); }
constexpr const char* PcmAsFlacKey = "pcmAsFlac";

}  // namespace

QCheckBox* makePcmAsFlacBox(std::shared_ptr<AppDelegate> delegate) {
    auto* box = new QCheckBox(uiText(window_texts::PcmAsFlac));
    box->setObjectName(QStringLiteral("pcmAsFlac"));
    box->setToolTip(uiText(window_texts::PcmAsFlacToolTip));
    box->setFont(systemFont(12, QFont::Medium));
    const bool on = settings().value(QLatin1String(PcmAsFlacKey), false).toBool();
    box->setChecked(on);
    // The box is checked before the signal is connected, so the starting state neither calls
    // changePcmAsFlac nor rewrites the setting.
    delegate->setPcmAsFlac(on);
    delegate->setPcmAsFlacWayOut(window_texts::PcmAsFlacWayOut);
    // The box is the connection's context, so the lambda and its share of the delegate go when the
    // box does.
    QObject::connect(box, &QCheckBox::toggled, box, [delegate](bool checked) {
        delegate->changePcmAsFlac(checked);
        settings().setValue(QLatin1String(PcmAsFlacKey), checked);
    });
    return box;
}

}  // namespace tavrelin
