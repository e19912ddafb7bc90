#include "ui/translation.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include "core/texts.h"
#include "ui/window_texts.h"

namespace tavrelin {
namespace {

// The core's texts, each beside its source text for the catalogues: the same
// text where it is fixed, a Qt format where the core fills one in with
// printf. The checks below keep the fixed ones equal to the core's.
struct CoreText {
    const char* core;
    const char* source;
};

constexpr bool same(std::string_view a, std::string_view b) { return a == b; }

constexpr CoreText fixedTexts[] = {
    {texts::StateReady, QT_TRANSLATE_NOOP("Tavrelin", "READY")},
    {texts::StateConverting, QT_TRANSLATE_NOOP("Tavrelin", "CONVERTING")},
    {texts::StateComplete, QT_TRANSLATE_NOOP("Tavrelin", "COMPLETE")},
    {texts::StateNotConverted, QT_TRANSLATE_NOOP("Tavrelin", "NOT CONVERTED")},
    {texts::SummaryStart, QT_TRANSLATE_NOOP("Tavrelin", "Choose MOV files or a folder to begin.")},
    {texts::SummaryNoFiles, QT_TRANSLATE_NOOP("Tavrelin", "No MOV files were found. Subfolders are ignored.")},
    {texts::SummaryConverting,
     QT_TRANSLATE_NOOP("Tavrelin", "Checking compatibility and remuxing without re-encoding\u2026")},
    {texts::DetailComplete,
     QT_TRANSLATE_NOOP("Tavrelin", "Streams, recorded date, location metadata and file dates preserved.")},
    {texts::DetailCompletePcmAsFlac,
     QT_TRANSLATE_NOOP("Tavrelin",
                       "Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and "
                       "file dates preserved.")},
    {texts::LostAFewSeconds, QT_TRANSLATE_NOOP("Tavrelin", "a few seconds")},
    {texts::DetailOutputExists, QT_TRANSLATE_NOOP("Tavrelin", "An MP4 with this filename already exists.")},
    {texts::DetailNeedsReencoding, QT_TRANSLATE_NOOP("Tavrelin", "This MOV cannot become MP4 without re-encoding.")},
    {texts::DetailExportUnsupported,
     QT_TRANSLATE_NOOP("Tavrelin", "Lossless MP4 export is not supported for this file.")},
    {texts::DetailStopped, QT_TRANSLATE_NOOP("Tavrelin", "Stopped.")},
    {texts::DetailFinishing, QT_TRANSLATE_NOOP("Tavrelin", "finishing\u2026")},
    {texts::DetailInterruptedRecording,
     QT_TRANSLATE_NOOP("Tavrelin", "The recording was interrupted before its index was written.")},
    {texts::RebuiltVideoAndSound, QT_TRANSLATE_NOOP("Tavrelin", "video and sound")},
    {texts::RebuiltVideo, QT_TRANSLATE_NOOP("Tavrelin", "video")},
    {texts::RebuiltNothingLost, QT_TRANSLATE_NOOP("Tavrelin", "nothing was lost")},
};
static_assert(std::ranges::all_of(fixedTexts, [](const CoreText& each) { return same(each.core, each.source); }),
              "a fixed text's source text is the core's own");

// The formats: "%n" is a count (with the plural forms of the language),
// "%1"… the parts in the order the core's format has them.
constexpr CoreText formatTexts[] = {
    {texts::SummaryReadyFormat, QT_TRANSLATE_N_NOOP("Tavrelin", "%n MOV file(s) ready for lossless remuxing.")},
    {texts::SummaryFinishedFormat, QT_TRANSLATE_NOOP("Tavrelin", "Finished: %1 converted, %2 not converted.")},
    {texts::SummaryFinishedRecoveredFormat,
     QT_TRANSLATE_NOOP("Tavrelin",
                       "Finished: %1 converted (%2 recovered from an interrupted recording), %3 not converted.")},
    {texts::SummaryStoppedFormat, QT_TRANSLATE_NOOP("Tavrelin", "Stopped: %1 converted, %2 not converted, %3 left.")},
    {texts::DetailRecoveredFormat,
     QT_TRANSLATE_NOOP("Tavrelin",
                       "Recovered from an interrupted recording: the incomplete last fragment (%1) was left out; "
                       "recorded date, location metadata and file dates preserved.")},
    {texts::LostAboutTenthsFormat, QT_TRANSLATE_NOOP("Tavrelin", "about %1.%2 s")},
    {texts::LostAboutSecondsFormat, QT_TRANSLATE_NOOP("Tavrelin", "about %1 s")},
    {texts::DetailRebuiltFormat,
     QT_TRANSLATE_NOOP("Tavrelin", "Rebuilt from an interrupted recording with the help of %1: about %2 s of %3")},
    {texts::RebuiltLostFormat, QT_TRANSLATE_NOOP("Tavrelin", "%1 that could not be read was lost")},
    {texts::DetailReferenceFormat, QT_TRANSLATE_NOOP("Tavrelin", "To be rebuilt with the help of %1.")},
    // Last: it ends any text that ends in " left out".
    {texts::RebuiltLeftOutFormat, QT_TRANSLATE_NOOP("Tavrelin", "%1 left out")},
};

// The catalogue's source text of one of the core's formats.
constexpr const char* sourceOfFormat(const char* core) {
    for (const CoreText& format : formatTexts)
        if (format.core == core) return format.source;
    return core;
}

QString translated(const char* source, int count = -1) {
    return QCoreApplication::translate(TextContext, source, nullptr, count);
}

// A printf format as the text of a pattern: each "%ld" a number, each "%s"
// any text.
QString patternTextOf(const char* format) {
    const QString text = QString::fromUtf8(format);
    QString pattern;
    for (qsizetype at = 0; at < text.size();) {
        if (text.mid(at, 3) == QLatin1String("%ld")) {
            pattern += QStringLiteral("(\\d+)");
            at += 3;
        } else if (text.mid(at, 2) == QLatin1String("%s")) {
            pattern += QStringLiteral("(.*)");
            at += 2;
        } else {
            pattern += QRegularExpression::escape(text.mid(at, 1));
            ++at;
        }
    }
    return pattern;
}

QRegularExpression patternOf(const char* format) {
    return QRegularExpression(QStringLiteral("^") + patternTextOf(format) + QStringLiteral("$"));
}

// A rebuilt recording's detail: the reference's name, its length, what it
// holds, then what was lost and what was left out, each after "; ", and a
// full stop. What it holds is one of two texts, so a name holding "; " is
// still read whole.
const QRegularExpression& rebuiltDetailPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^") + patternTextOf(texts::DetailRebuiltFormat).chopped(4) + QStringLiteral("(") +
        QRegularExpression::escape(QString::fromUtf8(texts::RebuiltVideoAndSound)) + QStringLiteral("|") +
        QRegularExpression::escape(QString::fromUtf8(texts::RebuiltVideo)) + QStringLiteral(")((?:; .*)?)\\.$"));
    return pattern;
}

std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

}  // namespace

QString uiText(const char* english) { return translated(english); }

QString coreText(const std::string& english) {
    const QString text = QString::fromStdString(english);
    if (installed().empty()) return text;
    for (const CoreText& fixed : fixedTexts)
        if (english == fixed.core) return translated(fixed.source);
    // A refusal the window added its way out to.
    for (const char* refused : {texts::DetailNeedsReencoding, texts::DetailInterruptedRecording}) {
        const std::string refusal = std::string(refused) + " ";
        if (english.starts_with(refusal))
            return translated(refused) + QLatin1Char(' ') + coreText(english.substr(refusal.size()));
    }
    for (const char* wayOut : {window_texts::PcmAsFlacWayOut, window_texts::RebuildWayOut})
        if (english == wayOut) return uiText(wayOut);
    if (const QRegularExpressionMatch rebuilt = rebuiltDetailPattern().match(text); rebuilt.hasMatch()) {
        QString result = translated(sourceOfFormat(texts::DetailRebuiltFormat))
                             .arg(rebuilt.captured(1), rebuilt.captured(2), coreText(rebuilt.captured(3).toStdString()));
        const QString parts = rebuilt.captured(4);
        for (const QString& part : parts.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            result += QStringLiteral("; ") + coreText(part.toStdString());
        return result + QLatin1Char('.');
    }
    for (const CoreText& format : formatTexts) {
        const QRegularExpressionMatch match = patternOf(format.core).match(text);
        if (!match.hasMatch()) continue;
        if (format.core == texts::SummaryReadyFormat) return translated(format.source, match.captured(1).toInt());
        QString result = translated(format.source);
        for (int part = 1; part <= match.lastCapturedIndex(); ++part) {
            // A part may itself be a core text (how much a recovery left out).
            result = result.arg(coreText(match.captured(part).toStdString()));
        }
        return result;
    }
    return text;
}

bool installTranslations(const QLocale& locale) {
    removeTranslations();
    auto own = std::make_unique<QTranslator>();
    const bool found = own->load(locale, QStringLiteral("tavrelin"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (!found) return false;
    QCoreApplication::installTranslator(own.get());
    installed().push_back(std::move(own));
    // Qt's own texts: the buttons of its dialogs and the file chooser.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt.get());
        installed().push_back(std::move(qt));
    }
    return true;
}

void removeTranslations() {
    for (auto& translator : installed()) QCoreApplication::removeTranslator(translator.get());
    installed().clear();
}

}  // namespace tavrelin
