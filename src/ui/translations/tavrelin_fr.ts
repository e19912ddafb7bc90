<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Tavrelin</name>
    <message>
        <source>LOCAL LINUX UTILITY</source>
        <translation>UTILITAIRE LINUX LOCAL</translation>
    </message>
    <message>
        <source>Change the container. Preserve the original video and audio streams.</source>
        <translation>Changer de conteneur. Garder les flux vidéo et audio d’origine.</translation>
    </message>
    <message>
        <source>Passthrough only: incompatible files are rejected rather than recompressed. Output is saved in “MP4 Converted” beside each source file.</source>
        <translation>Transfert seul : les fichiers incompatibles sont refusés plutôt que recompressés. Le résultat est enregistré dans « MP4 Converted » à côté de chaque fichier source.</translation>
    </message>
    <message>
        <source>Choose MOV files</source>
        <translation>Choisir des fichiers MOV</translation>
    </message>
    <message>
        <source>Choose folder</source>
        <translation>Choisir un dossier</translation>
    </message>
    <message>
        <source>Convert all</source>
        <translation>Tout convertir</translation>
    </message>
    <message>
        <source>Open output folder</source>
        <translation>Ouvrir le dossier de sortie</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Vider</translation>
    </message>
    <message>
        <source>PCM audio as FLAC (lossless)</source>
        <translation>Audio PCM en FLAC (sans perte)</translation>
    </message>
    <message>
        <source>Video and other tracks are copied unchanged; PCM audio is compressed losslessly to FLAC — the decoded sound is bit-identical</source>
        <translation>La vidéo et les autres pistes sont copiées telles quelles ; l’audio PCM est compressé sans perte en FLAC — le son décodé est identique au bit près</translation>
    </message>
    <message>
        <source>Its PCM audio can be kept losslessly as FLAC: turn on “PCM audio as FLAC”.</source>
        <translation>Son audio PCM peut être gardé sans perte en FLAC : activez « Audio PCM en FLAC ».</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>A conversion is running. Stop it and quit?</source>
        <translation>Une conversion est en cours. L’arrêter et quitter ?</translation>
    </message>
    <message>
        <source>Stop and Quit</source>
        <translation>Arrêter et quitter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Retirer de la liste</translation>
    </message>
    <message>
        <source>Show in file manager</source>
        <translation>Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Jobs</source>
        <translation>Tâches</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Nothing could show “%1”: no file manager or default application answered.</source>
        <translation>Impossible d’afficher « %1 » : aucun gestionnaire de fichiers ni application par défaut n’a répondu.</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>Estimating time left…</source>
        <translation>Estimation du temps restant…</translation>
    </message>
    <message>
        <source>About %1 min left</source>
        <translation>Environ %1 min restantes</translation>
    </message>
    <message>
        <source>Less than a minute left</source>
        <translation>Moins d’une minute restante</translation>
    </message>
    <message>
        <source>Batch progress</source>
        <translation>Progression du lot</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>About Tavrelin</source>
        <translation>À propos de Tavrelin</translation>
    </message>
    <message>
        <source>the manual</source>
        <translation>le manuel</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Converts QuickTime movies to MP4 without re-encoding.&lt;/p&gt;&lt;p&gt;Copyright the Tavrelin developers. Released under the MIT licence.&lt;/p&gt;&lt;p&gt;Source: &lt;a href="%2"&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Uses Qt %3 and libFLAC.&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Tavrelin %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Convertit les films QuickTime en MP4 sans réencodage.&lt;/p&gt;&lt;p&gt;Copyright les développeurs de Tavrelin. Publié sous licence MIT.&lt;/p&gt;&lt;p&gt;Source : &lt;a href="%2"&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Utilise Qt %3 et libFLAC.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Choose a folder containing MOV files</source>
        <translation>Choisir un dossier contenant des fichiers MOV</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>PRÊT</translation>
    </message>
    <message>
        <source>CONVERTING</source>
        <translation>CONVERSION</translation>
    </message>
    <message>
        <source>COMPLETE</source>
        <translation>TERMINÉ</translation>
    </message>
    <message>
        <source>NOT CONVERTED</source>
        <translation>NON CONVERTI</translation>
    </message>
    <message>
        <source>Choose MOV files or a folder to begin.</source>
        <translation>Choisissez des fichiers MOV ou un dossier pour commencer.</translation>
    </message>
    <message>
        <source>No MOV files were found. Subfolders are ignored.</source>
        <translation>Aucun fichier MOV trouvé. Les sous-dossiers sont ignorés.</translation>
    </message>
    <message>
        <source>Checking compatibility and remuxing without re-encoding…</source>
        <translation>Vérification de la compatibilité et remultiplexage sans réencodage…</translation>
    </message>
    <message>
        <source>Streams, recorded date, location metadata and file dates preserved.</source>
        <translation>Flux, date d’enregistrement, métadonnées de lieu et dates du fichier conservés.</translation>
    </message>
    <message>
        <source>Video unchanged, PCM audio stored losslessly as FLAC; recorded date, location metadata and file dates preserved.</source>
        <translation>Vidéo inchangée, audio PCM stocké sans perte en FLAC ; date d’enregistrement, métadonnées de lieu et dates du fichier conservées.</translation>
    </message>
    <message>
        <source>a few seconds</source>
        <translation>quelques secondes</translation>
    </message>
    <message>
        <source>An MP4 with this filename already exists.</source>
        <translation>Un MP4 portant ce nom existe déjà.</translation>
    </message>
    <message>
        <source>This MOV cannot become MP4 without re-encoding.</source>
        <translation>Ce MOV ne peut pas devenir MP4 sans réencodage.</translation>
    </message>
    <message>
        <source>Lossless MP4 export is not supported for this file.</source>
        <translation>L’export MP4 sans perte n’est pas possible pour ce fichier.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Arrêté.</translation>
    </message>
    <message numerus="yes">
        <source>%n MOV file(s) ready for lossless remuxing.</source>
        <translation>
            <numerusform>%n fichier MOV prêt pour le remultiplexage sans perte.</numerusform>
            <numerusform>%n fichiers MOV prêts pour le remultiplexage sans perte.</numerusform>
        </translation>
    </message>
    <message>
        <source>Finished: %1 converted, %2 not converted.</source>
        <translation>Terminé : %1 converti(s), %2 non converti(s).</translation>
    </message>
    <message>
        <source>Finished: %1 converted (%2 recovered from an interrupted recording), %3 not converted.</source>
        <translation>Terminé : %1 converti(s) (%2 récupéré(s) d’un enregistrement interrompu), %3 non converti(s).</translation>
    </message>
    <message>
        <source>Stopped: %1 converted, %2 not converted, %3 left.</source>
        <translation>Arrêté : %1 converti(s), %2 non converti(s), %3 restant(s).</translation>
    </message>
    <message>
        <source>Recovered from an interrupted recording: the incomplete last fragment (%1) was left out; recorded date, location metadata and file dates preserved.</source>
        <translation>Récupéré d’un enregistrement interrompu : le dernier fragment incomplet (%1) a été omis ; date d’enregistrement, métadonnées de lieu et dates du fichier conservées.</translation>
    </message>
    <message>
        <source>about %1 s</source>
        <translation>environ %1 s</translation>
    </message>
</context>
</TS>
