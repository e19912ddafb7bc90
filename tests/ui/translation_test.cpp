// The window in another language: German and French catalogues, the core's
// texts translated at the window, and nothing cut at the default size.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDomDocument>
#include <QFile>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"
#include "ui/line_limited_label.h"
#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin::test {
namespace {

// Installs the catalogue for a locale and notes whether one was found. The destructor removes it
// again, so later tests run in English. Declared before the harness, it is destroyed after the
// window.
struct InLanguage {
    explicit InLanguage(const char* name) { found = installTranslations(QLocale(QString::fromLatin1(name))); }
    ~InLanguage() { removeTranslations(); }
    bool found = false;
};

TEST(Translation, TheWindowSpeaksGermanAndNothingIsCut) {
    InLanguage german("de_DE");
    // Without a German catalogue the checks below would compare English text, so the test stops
    // here.
    ASSERT_TRUE(german.found);
    WindowHarness h;
    h.add({"/t/a.mov", "/t/b.mov"});
    // The "nothing cut" checks below hold only at the window's default size.
    ASSERT_EQ(h.window->size(), MainWindow::ContentSize);
    EXPECT_EQ(h.convertButton()->text(), "Alle umwandeln");
    EXPECT_EQ(h.pcmAsFlacBox()->text(), "PCM-Ton als FLAC (verlustfrei)");
    EXPECT_EQ(h.summaryText(), "2 MOV-Dateien bereit zum verlustfreien Umverpacken.");
    EXPECT_EQ(h.cell(0, JobTableModel::StatusColumn).toString(), "BEREIT");
    // Only the shown text is translated; the role a view or test reads keeps the core's enum
    // value.
    EXPECT_EQ(h.cell(0, JobTableModel::StatusColumn, JobTableModel::StateRole).value<JobState>(), JobState::Ready)
        << "the state itself stays the core's value";
    // The core detail and the window's way-out sentence, joined by one space, come back translated
    // as one text.
    EXPECT_EQ(coreText(std::string(texts::DetailNeedsReencoding) + " " + window_texts::PcmAsFlacWayOut),
              "Diese MOV kann nicht ohne Neukodierung zu MP4 werden. Ihr PCM-Ton lässt sich verlustfrei als FLAC "
              "behalten: \u201ePCM-Ton als FLAC\u201c einschalten.");
    EXPECT_EQ(coreText("Recovered from an interrupted recording: the incomplete last fragment (about 3 s) was left "
                       "out; recorded date, location metadata and file dates preserved."),
              "Aus einer unterbrochenen Aufnahme gerettet: Das unvollst\u00e4ndige letzte Fragment (etwa 3 s) wurde "
              "weggelassen; Aufnahmedatum, Ortsangaben und Dateidaten erhalten.");
    // Numbers take German form: "2.5" becomes "2,5".
    EXPECT_EQ(coreText("about 2.5 s"), "etwa 2,5 s");
    EXPECT_EQ(coreText(std::string(texts::DetailInterruptedRecording) + " " + window_texts::RebuildWayOut),
              "Die Aufnahme wurde unterbrochen, bevor ihr Index geschrieben war. Sie l\u00e4sst sich mit einem Film "
              "derselben Kamera wiederherstellen: in ihrem Men\u00fc \u201eMit einem Referenzfilm "
              "wiederherstellen\u2026\u201c w\u00e4hlen.");
    // The reference's name is kept as it is, even with "; " and a full stop in it.
    EXPECT_EQ(coreText("Rebuilt from an interrupted recording with the help of a; b.MOV: about 12 s of video and sound; "
                       "about 2.5 s that could not be read was lost; the timecode track left out."),
              "Mit Hilfe von a; b.MOV aus einer unterbrochenen Aufnahme wiederhergestellt: etwa 12 s Bild und Ton; "
              "etwa 2,5 s, die nicht lesbar waren, gingen verloren; the timecode track weggelassen.");
    EXPECT_EQ(coreText("Rebuilt from an interrupted recording with the help of REF.MOV: about 3 s of video; nothing "
                       "was lost."),
              "Mit Hilfe von REF.MOV aus einer unterbrochenen Aufnahme wiederhergestellt: etwa 3 s Bild; nichts ging "
              "verloren.");
    EXPECT_EQ(coreText("To be rebuilt with the help of REF.MOV."), "Wird mit Hilfe von REF.MOV wiederhergestellt.");
    // The counts in a stopped summary pass through unchanged into the translated sentence.
    EXPECT_EQ(coreText("Stopped: 1 converted, 0 not converted, 2 left."),
              "Angehalten: 1 umgewandelt, 0 nicht umgewandelt, 2 \u00fcbrig.");
    // A text the catalogue does not hold comes back as given.
    EXPECT_EQ(coreText("No such file or directory"), "No such file or directory") << "the system's own words";

    // At the default size every control shows its whole text and every label
    // its text within its lines.
    QApplication::processEvents();
    for (QPushButton* button : h.window->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->text().toStdString());
        // Each button needs its text's width plus 16 pixels of margin, so no translated title is
        // clipped.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 16);
    }
    QCheckBox* box = h.pcmAsFlacBox();
    // The check box must be at least as wide as its size hint.
    EXPECT_GE(box->width(), box->sizeHint().width());
    for (LineLimitedLabel* label : h.window->findChildren<LineLimitedLabel*>()) {
        // Hidden or empty labels show nothing and are skipped.
        if (label->isHidden() || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->objectName().toStdString());
        // The lines the label shows at its width, joined by spaces and stripped of the ellipsis,
        // must be as long as the whole text with runs of whitespace folded to one space. A
        // shortened line would fall short.
        EXPECT_EQ(label->visibleLines(label->width()).join(' ').remove(QChar(0x2026)).size(),
                  label->text().simplified().size())
            << "no text left over";
    }
    // Every translated state word must fit the status column's width less 16 pixels, in the font
    // the table draws it with.
    const QFont stateFont = h.cell(0, JobTableModel::StatusColumn, Qt::FontRole).value<QFont>();
    for (const char* state :
         {texts::StateReady, texts::StateConverting, texts::StateComplete, texts::StateNotConverted})
        EXPECT_LE(QFontMetrics(stateFont).horizontalAdvance(coreText(state)), MainWindow::StatusColumnWidth - 16)
            << state;
}

TEST(Translation, FrenchToo) {
    InLanguage french("fr_FR");
    ASSERT_TRUE(french.found);
    WindowHarness h;
    h.add({"/t/a.mov"});
    EXPECT_EQ(h.convertButton()->text(), "Tout convertir");
    // The French summary uses the singular form for one file.
    EXPECT_EQ(h.summaryText(), "1 fichier MOV pr\u00eat pour le remultiplexage sans perte.");
}

TEST(Translation, EnglishIsTheSourceTextAndTheCataloguesAreComplete) {
    {
        InLanguage none("en_GB");
        // English is the source language, so no catalogue is found for it and texts come back as
        // written.
        EXPECT_FALSE(none.found);
        EXPECT_EQ(coreText("3 MOV files ready for lossless remuxing."), "3 MOV files ready for lossless remuxing.");
    }
    // sources[0] collects the German catalogue's source texts, sources[1] the French.
    QStringList sources[2];
    int at = 0;
    for (const char* language : {"de", "fr"}) {
        SCOPED_TRACE(language);
        // Reads the Linguist .ts catalogue from the source tree, so its XML can be checked message
        // by message.
        QFile file(QStringLiteral(TAVRELIN_SOURCE_DIR "/src/ui/translations/tavrelin_%1.ts").arg(language));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument catalogue;
        ASSERT_TRUE(catalogue.setContent(&file));
        const QDomNodeList messages = catalogue.elementsByTagName("message");
        for (int i = 0; i < messages.size(); ++i) {
            const QDomElement message = messages.at(i).toElement();
            const QDomElement translation = message.firstChildElement("translation");
            sources[at] << message.firstChildElement("source").text();
            // Each message needs a translation that is not blank.
            EXPECT_FALSE(translation.text().trimmed().isEmpty()) << sources[at].last().toStdString();
            // Linguist marks unfinished or obsolete translations with a type attribute, so none
            // may carry one.
            EXPECT_FALSE(translation.hasAttribute("type")) << sources[at].last().toStdString();
        }
        ++at;
    }
    // Both catalogues must hold the same source texts in the same order.
    EXPECT_EQ(sources[0], sources[1]);
    // At least 50 messages, so a truncated catalogue cannot pass the checks above.
    EXPECT_GE(sources[0].size(), 50);
}

}  // namespace
}  // namespace tavrelin::test
