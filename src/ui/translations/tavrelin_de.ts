<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Tavrelin</name>
    <message>
        <location filename="../window_texts.h" line="11"/>
        <source>LOCAL LINUX UTILITY</source>
        <translation>LOKALES LINUX-WERKZEUG</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="13"/>
        <source>Change the container. Preserve the original video and audio streams.</source>
        <translation>Den Container wechseln. Die originalen Video- und Audiospuren behalten.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="15"/>
        <source>Passthrough only: incompatible files are rejected rather than recompressed. Output is saved in “MP4 Converted” beside each source file.</source>
        <translation>Nur Durchreichen: Unpassende Dateien werden abgelehnt statt neu komprimiert. Die Ausgabe landet in „MP4 Converted“ neben jeder Quelldatei.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="18"/>
        <location filename="../window_texts.h" line="79"/>
        <source>Choose MOV files</source>
        <translation>MOV-Dateien wählen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="19"/>
        <source>Choose folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="20"/>
        <source>Convert all</source>
        <translation>Alle umwandeln</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="21"/>
        <source>Open output folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="22"/>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="23"/>
        <source>PCM audio as FLAC (lossless)</source>
        <translation>PCM-Ton als FLAC (verlustfrei)</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="25"/>
        <source>Video and other tracks are copied unchanged; PCM audio is compressed losslessly to FLAC — the decoded sound is bit-identical</source>
        <translation>Video und andere Spuren werden unverändert kopiert; PCM-Ton wird verlustfrei zu FLAC komprimiert – der dekodierte Ton ist bitgleich</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="31"/>
        <source>Its PCM audio can be kept losslessly as FLAC: turn on “PCM audio as FLAC”.</source>
        <translation>Ihr PCM-Ton lässt sich verlustfrei als FLAC behalten: „PCM-Ton als FLAC“ einschalten.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="34"/>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="37"/>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Eine Umwandlung läuft. Anhalten und beenden?</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="38"/>
        <source>Stop and Quit</source>
        <translation>Anhalten und beenden</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="39"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="42"/>
        <source>Remove from list</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="43"/>
        <source>Show in file manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="44"/>
        <source>Jobs</source>
        <translation>Aufträge</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="45"/>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="47"/>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="48"/>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="54"/>
        <source>Nothing could show “%1”: no file manager or default application answered.</source>
        <translation>„%1“ konnte nicht gezeigt werden: Kein Dateimanager und keine Standardanwendung hat geantwortet.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="59"/>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="60"/>
        <source>Estimating time left…</source>
        <translation>Restzeit wird geschätzt …</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="61"/>
        <source>About %1 min left</source>
        <translation>Noch etwa %1 min</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="62"/>
        <source>Less than a minute left</source>
        <translation>Noch weniger als eine Minute</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="63"/>
        <source>Batch progress</source>
        <translation>Fortschritt des Stapels</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="67"/>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="68"/>
        <source>About Tavrelin</source>
        <translation>Über Tavrelin</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="70"/>
        <source>the manual</source>
        <translation>das Handbuch</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="73"/>
        <source>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Converts QuickTime movies to MP4 without re-encoding.&lt;/p&gt;&lt;p&gt;Copyright the Tavrelin developers. Released under the MIT licence.&lt;/p&gt;&lt;p&gt;Source: &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Uses Qt %3, libFLAC and libavcodec.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Wandelt QuickTime-Filme ohne Neukodierung in MP4 um.&lt;/p&gt;&lt;p&gt;Copyright die Tavrelin-Entwickler. Veröffentlicht unter der MIT-Lizenz.&lt;/p&gt;&lt;p&gt;Quelltext: &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Verwendet Qt %3, libFLAC und libavcodec.&lt;/p&gt;</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="83"/>
        <source>Rebuild with a reference movie…</source>
        <translation>Mit einem Referenzfilm wiederherstellen…</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="85"/>
        <source>Choose a movie recorded by the same camera</source>
        <translation>Einen Film wählen, den dieselbe Kamera aufgenommen hat</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="86"/>
        <source>It can be rebuilt with a movie recorded by the same camera: choose “Rebuild with a reference movie…” in its menu.</source>
        <translation>Sie lässt sich mit einem Film derselben Kamera wiederherstellen: in ihrem Menü „Mit einem Referenzfilm wiederherstellen…“ wählen.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="80"/>
        <source>Choose a folder containing MOV files</source>
        <translation>Einen Ordner mit MOV-Dateien wählen</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="82"/>
        <source>Choose the folder the MP4 files are saved to</source>
        <translation>Den Ordner wählen, in dem die MP4-Dateien gespeichert werden</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="84"/>
        <source>Save to:</source>
        <translation>Speichern in:</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="86"/>
        <source>beside each movie (“MP4 Converted”)</source>
        <translation>neben jedem Film („MP4 Converted“)</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="87"/>
        <source>a folder of your choice…</source>
        <translation>einem Ordner Ihrer Wahl…</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="30"/>
        <source>READY</source>
        <translation>BEREIT</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="31"/>
        <source>CONVERTING</source>
        <translation>WIRD UMGEWANDELT</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="32"/>
        <source>COMPLETE</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="33"/>
        <source>NOT CONVERTED</source>
        <translation>NICHT UMGEWANDELT</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="34"/>
        <source>Choose MOV files or a folder to begin.</source>
        <translation>Zum Beginnen MOV-Dateien oder einen Ordner wählen.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="35"/>
        <source>No MOV files were found. Subfolders are ignored.</source>
        <translation>Keine MOV-Dateien gefunden. Unterordner werden nicht durchsucht.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="37"/>
        <source>Checking compatibility and remuxing without re-encoding…</source>
        <translation>Verträglichkeit wird geprüft und ohne Neukodierung umverpackt …</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="39"/>
        <source>Streams, recorded date, location metadata and file dates preserved.</source>
        <translation>Spuren, Aufnahmedatum, Ortsangaben und Dateidaten erhalten.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="41"/>
        <source>Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.</source>
        <translation>Video unverändert, PCM-Ton verlustfrei als FLAC gespeichert; Aufnahmedatum, Ortsangaben und Dateidaten erhalten.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="44"/>
        <source>a few seconds</source>
        <translation>einige Sekunden</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="45"/>
        <source>An MP4 with this filename already exists.</source>
        <translation>Eine MP4 mit diesem Dateinamen gibt es schon.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="46"/>
        <source>This MOV cannot become MP4 without re-encoding.</source>
        <translation>Diese MOV kann nicht ohne Neukodierung zu MP4 werden.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="48"/>
        <source>Lossless MP4 export is not supported for this file.</source>
        <translation>Verlustfreier MP4-Export ist für diese Datei nicht möglich.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="49"/>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="50"/>
        <source>finishing…</source>
        <translation>wird abgeschlossen…</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="51"/>
        <source>The recording was interrupted before its index was written.</source>
        <translation>Die Aufnahme wurde unterbrochen, bevor ihr Index geschrieben war.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="52"/>
        <source>video and sound</source>
        <translation>Bild und Ton</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="53"/>
        <source>video</source>
        <translation>Bild</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="54"/>
        <source>nothing was lost</source>
        <translation>nichts ging verloren</translation>
    </message>
    <message numerus="yes">
        <location filename="../translation.cpp" line="62"/>
        <source>%n MOV file(s) ready for lossless remuxing.</source>
        <translation>
            <numerusform>%n MOV-Datei bereit zum verlustfreien Umverpacken.</numerusform>
            <numerusform>%n MOV-Dateien bereit zum verlustfreien Umverpacken.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="63"/>
        <source>Finished: %1 converted, %2 not converted.</source>
        <translation>Fertig: %1 umgewandelt, %2 nicht umgewandelt.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="65"/>
        <source>Finished: %1 converted (%2 recovered from an interrupted recording), %3 not converted.</source>
        <translation>Fertig: %1 umgewandelt (%2 aus einer unterbrochenen Aufnahme gerettet), %3 nicht umgewandelt.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="67"/>
        <source>Stopped: %1 converted, %2 not converted, %3 left.</source>
        <translation>Angehalten: %1 umgewandelt, %2 nicht umgewandelt, %3 übrig.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="69"/>
        <source>Recovered from an interrupted recording: the incomplete last fragment (%1) was left out; recorded date, location metadata and file dates preserved.</source>
        <translation>Aus einer unterbrochenen Aufnahme gerettet: Das unvollständige letzte Fragment (%1) wurde weggelassen; Aufnahmedatum, Ortsangaben und Dateidaten erhalten.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="72"/>
        <source>about %1.%2 s</source>
        <translation>etwa %1,%2 s</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="73"/>
        <source>about %1 s</source>
        <translation>etwa %1 s</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="75"/>
        <source>Rebuilt from an interrupted recording with the help of %1: about %2 s of %3</source>
        <translation>Mit Hilfe von %1 aus einer unterbrochenen Aufnahme wiederhergestellt: etwa %2 s %3</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="76"/>
        <source>%1 that could not be read was lost</source>
        <translation>%1, die nicht lesbar waren, gingen verloren</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="77"/>
        <source>To be rebuilt with the help of %1.</source>
        <translation>Wird mit Hilfe von %1 wiederhergestellt.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="79"/>
        <source>%1 left out</source>
        <translation>%1 weggelassen</translation>
    </message>
</context>
</TS>
