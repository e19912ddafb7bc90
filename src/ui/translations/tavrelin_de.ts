<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Tavrelin</name>
    <message>
        <source>LOCAL LINUX UTILITY</source>
        <translation>LOKALES LINUX-WERKZEUG</translation>
    </message>
    <message>
        <source>Change the container. Preserve the original video and audio streams.</source>
        <translation>Den Container wechseln. Die originalen Video- und Audiospuren behalten.</translation>
    </message>
    <message>
        <source>Passthrough only: incompatible files are rejected rather than recompressed. Output is saved in “MP4 Converted” beside each source file.</source>
        <translation>Nur Durchreichen: Unpassende Dateien werden abgelehnt statt neu komprimiert. Die Ausgabe landet in „MP4 Converted“ neben jeder Quelldatei.</translation>
    </message>
    <message>
        <source>Choose MOV files</source>
        <translation>MOV-Dateien wählen</translation>
    </message>
    <message>
        <source>Choose folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Convert all</source>
        <translation>Alle umwandeln</translation>
    </message>
    <message>
        <source>Open output folder</source>
        <translation>Ausgabeordner öffnen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>PCM audio as FLAC (lossless)</source>
        <translation>PCM-Ton als FLAC (verlustfrei)</translation>
    </message>
    <message>
        <source>Video and other tracks are copied unchanged; PCM audio is compressed losslessly to FLAC — the decoded sound is bit-identical</source>
        <translation>Video und andere Spuren werden unverändert kopiert; PCM-Ton wird verlustfrei zu FLAC komprimiert – der dekodierte Ton ist bitgleich</translation>
    </message>
    <message>
        <source>Its PCM audio can be kept losslessly as FLAC: turn on “PCM audio as FLAC”.</source>
        <translation>Ihr PCM-Ton lässt sich verlustfrei als FLAC behalten: „PCM-Ton als FLAC“ einschalten.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Eine Umwandlung läuft. Anhalten und beenden?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Anhalten und beenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Show in file manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Jobs</source>
        <translation>Aufträge</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Nothing could show “%1”: no file manager or default application answered.</source>
        <translation>„%1“ konnte nicht gezeigt werden: Kein Dateimanager und keine Standardanwendung hat geantwortet.</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Estimating time left…</source>
        <translation>Restzeit wird geschätzt …</translation>
    </message>
    <message>
        <source>About %1 min left</source>
        <translation>Noch etwa %1 min</translation>
    </message>
    <message>
        <source>Less than a minute left</source>
        <translation>Noch weniger als eine Minute</translation>
    </message>
    <message>
        <source>Batch progress</source>
        <translation>Fortschritt des Stapels</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About Tavrelin</source>
        <translation>Über Tavrelin</translation>
    </message>
    <message>
        <source>the manual</source>
        <translation>das Handbuch</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Converts QuickTime movies to MP4 without re-encoding.&lt;/p&gt;&lt;p&gt;Copyright the Tavrelin developers. Released under the MIT licence.&lt;/p&gt;&lt;p&gt;Source: &lt;a href="%2"&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Uses Qt %3 and libFLAC.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Wandelt QuickTime-Filme ohne Neukodierung in MP4 um.&lt;/p&gt;&lt;p&gt;Copyright die Tavrelin-Entwickler. Veröffentlicht unter der MIT-Lizenz.&lt;/p&gt;&lt;p&gt;Quelltext: &lt;a href="%2"&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Verwendet Qt %3 und libFLAC.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Choose a folder containing MOV files</source>
        <translation>Einen Ordner mit MOV-Dateien wählen</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>BEREIT</translation>
    </message>
    <message>
        <source>CONVERTING</source>
        <translation>WIRD UMGEWANDELT</translation>
    </message>
    <message>
        <source>COMPLETE</source>
        <translation>FERTIG</translation>
    </message>
    <message>
        <source>NOT CONVERTED</source>
        <translation>NICHT UMGEWANDELT</translation>
    </message>
    <message>
        <source>Choose MOV files or a folder to begin.</source>
        <translation>Zum Beginnen MOV-Dateien oder einen Ordner wählen.</translation>
    </message>
    <message>
        <source>No MOV files were found. Subfolders are ignored.</source>
        <translation>Keine MOV-Dateien gefunden. Unterordner werden nicht durchsucht.</translation>
    </message>
    <message>
        <source>Checking compatibility and remuxing without re-encoding…</source>
        <translation>Verträglichkeit wird geprüft und ohne Neukodierung umverpackt …</translation>
    </message>
    <message>
        <source>Streams, recorded date, location metadata and file dates preserved.</source>
        <translation>Spuren, Aufnahmedatum, Ortsangaben und Dateidaten erhalten.</translation>
    </message>
    <message>
        <source>Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.</source>
        <translation>Video unverändert, PCM-Ton verlustfrei als FLAC gespeichert; Aufnahmedatum, Ortsangaben und Dateidaten erhalten.</translation>
    </message>
    <message>
        <source>a few seconds</source>
        <translation>einige Sekunden</translation>
    </message>
    <message>
        <source>An MP4 with this filename already exists.</source>
        <translation>Eine MP4 mit diesem Dateinamen gibt es schon.</translation>
    </message>
    <message>
        <source>This MOV cannot become MP4 without re-encoding.</source>
        <translation>Diese MOV kann nicht ohne Neukodierung zu MP4 werden.</translation>
    </message>
    <message>
        <source>Lossless MP4 export is not supported for this file.</source>
        <translation>Verlustfreier MP4-Export ist für diese Datei nicht möglich.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message numerus="yes">
        <source>%n MOV file(s) ready for lossless remuxing.</source>
        <translation>
            <numerusform>%n MOV-Datei bereit zum verlustfreien Umverpacken.</numerusform>
            <numerusform>%n MOV-Dateien bereit zum verlustfreien Umverpacken.</numerusform>
        </translation>
    </message>
    <message>
        <source>Finished: %1 converted, %2 not converted.</source>
        <translation>Fertig: %1 umgewandelt, %2 nicht umgewandelt.</translation>
    </message>
    <message>
        <source>Finished: %1 converted (%2 recovered from an interrupted recording), %3 not converted.</source>
        <translation>Fertig: %1 umgewandelt (%2 aus einer unterbrochenen Aufnahme gerettet), %3 nicht umgewandelt.</translation>
    </message>
    <message>
        <source>Stopped: %1 converted, %2 not converted, %3 left.</source>
        <translation>Angehalten: %1 umgewandelt, %2 nicht umgewandelt, %3 übrig.</translation>
    </message>
    <message>
        <source>Recovered from an interrupted recording: the incomplete last fragment (%1) was left out; recorded date, location metadata and file dates preserved.</source>
        <translation>Aus einer unterbrochenen Aufnahme gerettet: Das unvollständige letzte Fragment (%1) wurde weggelassen; Aufnahmedatum, Ortsangaben und Dateidaten erhalten.</translation>
    </message>
    <message>
        <source>about %1 s</source>
        <translation>etwa %1 s</translation>
    </message>
</context>
</TS>
