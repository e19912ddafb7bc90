<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Tavrelin</name>
    <message>
        <location filename="../window_texts.h" line="11"/>
        <source>LOCAL LINUX UTILITY</source>
        <translation>UTILITAIRE LINUX LOCAL</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="13"/>
        <source>Change the container. Preserve the original video and audio streams.</source>
        <translation>Changer de conteneur. Garder les flux vidéo et audio d’origine.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="15"/>
        <source>Passthrough only: incompatible files are rejected rather than recompressed. Output is saved in “MP4 Converted” beside each source file.</source>
        <translation>Transfert seul : les fichiers incompatibles sont refusés plutôt que recompressés. Le résultat est enregistré dans « MP4 Converted » à côté de chaque fichier source.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="18"/>
        <location filename="../window_texts.h" line="79"/>
        <source>Choose MOV files</source>
        <translation>Choisir des fichiers MOV</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="19"/>
        <source>Choose folder</source>
        <translation>Choisir un dossier</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="20"/>
        <source>Convert all</source>
        <translation>Tout convertir</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="21"/>
        <source>Open output folder</source>
        <translation>Ouvrir le dossier de sortie</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="22"/>
        <source>Clear</source>
        <translation>Vider</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="23"/>
        <source>PCM audio as FLAC (lossless)</source>
        <translation>Audio PCM en FLAC (sans perte)</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="25"/>
        <source>Video and other tracks are copied unchanged; PCM audio is compressed losslessly to FLAC — the decoded sound is bit-identical</source>
        <translation>La vidéo et les autres pistes sont copiées telles quelles ; l’audio PCM est compressé sans perte en FLAC — le son décodé est identique au bit près</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="31"/>
        <source>Its PCM audio can be kept losslessly as FLAC: turn on “PCM audio as FLAC”.</source>
        <translation>Son audio PCM peut être gardé sans perte en FLAC : activez « Audio PCM en FLAC ».</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="34"/>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="37"/>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Une conversion est en cours. L’arrêter et quitter ?</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="38"/>
        <source>Stop and Quit</source>
        <translation>Arrêter et quitter</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="39"/>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="42"/>
        <source>Remove from list</source>
        <translation>Retirer de la liste</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="43"/>
        <source>Show in file manager</source>
        <translation>Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="44"/>
        <source>Jobs</source>
        <translation>Tâches</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="45"/>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="47"/>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="48"/>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="54"/>
        <source>Nothing could show “%1”: no file manager or default application answered.</source>
        <translation>Impossible d’afficher « %1 » : aucun gestionnaire de fichiers ni application par défaut n’a répondu.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="59"/>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="60"/>
        <source>Estimating time left…</source>
        <translation>Estimation du temps restant…</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="61"/>
        <source>About %1 min left</source>
        <translation>Environ %1 min restantes</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="62"/>
        <source>Less than a minute left</source>
        <translation>Moins d’une minute restante</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="63"/>
        <source>Batch progress</source>
        <translation>Progression du lot</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="67"/>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="68"/>
        <source>About Tavrelin</source>
        <translation>À propos de Tavrelin</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="70"/>
        <source>the manual</source>
        <translation>le manuel</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="73"/>
        <source>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Converts QuickTime movies to MP4 without re-encoding.&lt;/p&gt;&lt;p&gt;Copyright the Tavrelin developers. Released under the MIT licence.&lt;/p&gt;&lt;p&gt;Source: &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Uses Qt %3, libFLAC and libavcodec.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Convertit les films QuickTime en MP4 sans réencodage.&lt;/p&gt;&lt;p&gt;Copyright les développeurs de Tavrelin. Publié sous licence MIT.&lt;/p&gt;&lt;p&gt;Source : &lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Utilise Qt %3, libFLAC et libavcodec.&lt;/p&gt;</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="83"/>
        <source>Rebuild with a reference movie…</source>
        <translation>Reconstruire avec un film de référence…</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="85"/>
        <source>Choose a movie recorded by the same camera</source>
        <translation>Choisir un film enregistré par la même caméra</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="86"/>
        <source>It can be rebuilt with a movie recorded by the same camera: choose “Rebuild with a reference movie…” in its menu.</source>
        <translation>Il peut être reconstruit avec un film enregistré par la même caméra : choisissez « Reconstruire avec un film de référence… » dans son menu.</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="80"/>
        <source>Choose a folder containing MOV files</source>
        <translation>Choisir un dossier contenant des fichiers MOV</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="82"/>
        <source>Choose the folder the MP4 files are saved to</source>
        <translation>Choisir le dossier où enregistrer les fichiers MP4</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="84"/>
        <source>Save to:</source>
        <translation>Enregistrer dans :</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="86"/>
        <source>beside each movie (“MP4 Converted”)</source>
        <translation>à côté de chaque film (« MP4 Converted »)</translation>
    </message>
    <message>
        <location filename="../window_texts.h" line="87"/>
        <source>a folder of your choice…</source>
        <translation>un dossier de votre choix…</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="30"/>
        <source>READY</source>
        <translation>PRÊT</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="31"/>
        <source>CONVERTING</source>
        <translation>CONVERSION</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="32"/>
        <source>COMPLETE</source>
        <translation>TERMINÉ</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="33"/>
        <source>NOT CONVERTED</source>
        <translation>NON CONVERTI</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="34"/>
        <source>Choose MOV files or a folder to begin.</source>
        <translation>Choisissez des fichiers MOV ou un dossier pour commencer.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="35"/>
        <source>No MOV files were found. Subfolders are ignored.</source>
        <translation>Aucun fichier MOV trouvé. Les sous-dossiers sont ignorés.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="37"/>
        <source>Checking compatibility and remuxing without re-encoding…</source>
        <translation>Vérification de la compatibilité et remultiplexage sans réencodage…</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="39"/>
        <source>Streams, recorded date, location metadata and file dates preserved.</source>
        <translation>Flux, date d’enregistrement, métadonnées de lieu et dates du fichier conservés.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="41"/>
        <source>Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.</source>
        <translation>Vidéo inchangée, audio PCM stocké sans perte en FLAC ; date d’enregistrement, métadonnées de lieu et dates du fichier conservées.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="44"/>
        <source>a few seconds</source>
        <translation>quelques secondes</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="45"/>
        <source>An MP4 with this filename already exists.</source>
        <translation>Un MP4 portant ce nom existe déjà.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="46"/>
        <source>This MOV cannot become MP4 without re-encoding.</source>
        <translation>Ce MOV ne peut pas devenir MP4 sans réencodage.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="48"/>
        <source>Lossless MP4 export is not supported for this file.</source>
        <translation>L’export MP4 sans perte n’est pas possible pour ce fichier.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="49"/>
        <source>Stopped.</source>
        <translation>Arrêté.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="50"/>
        <source>finishing…</source>
        <translation>finalisation…</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="51"/>
        <source>The recording was interrupted before its index was written.</source>
        <translation>L’enregistrement a été interrompu avant l’écriture de son index.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="52"/>
        <source>video and sound</source>
        <translation>vidéo et son</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="53"/>
        <source>video</source>
        <translation>vidéo</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="54"/>
        <source>nothing was lost</source>
        <translation>rien n’a été perdu</translation>
    </message>
    <message numerus="yes">
        <location filename="../translation.cpp" line="62"/>
        <source>%n MOV file(s) ready for lossless remuxing.</source>
        <translation>
            <numerusform>%n fichier MOV prêt pour le remultiplexage sans perte.</numerusform>
            <numerusform>%n fichiers MOV prêts pour le remultiplexage sans perte.</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="63"/>
        <source>Finished: %1 converted, %2 not converted.</source>
        <translation>Terminé : %1 converti(s), %2 non converti(s).</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="65"/>
        <source>Finished: %1 converted (%2 recovered from an interrupted recording), %3 not converted.</source>
        <translation>Terminé : %1 converti(s) (%2 récupéré(s) d’un enregistrement interrompu), %3 non converti(s).</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="67"/>
        <source>Stopped: %1 converted, %2 not converted, %3 left.</source>
        <translation>Arrêté : %1 converti(s), %2 non converti(s), %3 restant(s).</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="69"/>
        <source>Recovered from an interrupted recording: the incomplete last fragment (%1) was left out; recorded date, location metadata and file dates preserved.</source>
        <translation>Récupéré d’un enregistrement interrompu : le dernier fragment incomplet (%1) a été omis ; date d’enregistrement, métadonnées de lieu et dates du fichier conservées.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="72"/>
        <source>about %1.%2 s</source>
        <translation>environ %1,%2 s</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="73"/>
        <source>about %1 s</source>
        <translation>environ %1 s</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="75"/>
        <source>Rebuilt from an interrupted recording with the help of %1: about %2 s of %3</source>
        <translation>Reconstruit à partir d’un enregistrement interrompu à l’aide de %1 : environ %2 s de %3</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="76"/>
        <source>%1 that could not be read was lost</source>
        <translation>%1 illisibles ont été perdues</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="77"/>
        <source>To be rebuilt with the help of %1.</source>
        <translation>À reconstruire à l’aide de %1.</translation>
    </message>
    <message>
        <location filename="../translation.cpp" line="79"/>
        <source>%1 left out</source>
        <translation>%1 laissé de côté</translation>
    </message>
</context>
</TS>
