/*
 * Keeps the licence notices as one constant text built into the program and hands out a view of
 * it. The notices dialog's parser starts a new entry at each blank line, so a blank line inside an
 * attribution would turn its remainder into an entry of its own. The dash in a heading must be the
 * em dash with a space on both sides, saved as UTF-8, because the parser compares those bytes. The
 * literal is raw, so line breaks count as written, and a closing parenthesis directly followed by
 * a double quote would end it early.
 */
#include "kit/dialogs/program_notices.hpp"

namespace dizirev::kit {

namespace {

// Libraries first, in the order a reader looks for them (interface, audio, files, system), then
// the fonts with the Debian package each one comes from.
constexpr std::string_view kProgramNotices = R"(Dear ImGui — MIT License
Copyright (c) 2014-2024 Omar Cornut.
The interface toolkit's immediate-mode layer.

SDL2 — Zlib
Copyright (C) 1997-2024 Sam Lantinga.
The standalone program's window, input and OpenGL context.

FreeType — FreeType License (FTL)
Portions of this software are copyright (c) The FreeType Project (www.freetype.org). All rights reserved.
Hinted rendering of small interface text.

stb_truetype and stb_rect_pack — MIT License
Copyright (c) 2017 Sean Barrett.
Font rasterisation and atlas packing for the interface toolkit.

libpng — PNG Reference Library License version 2
Copyright (c) 1995-2024 The PNG Reference Library Authors.
Reading the interface's images and writing screenshots.

Brotli — MIT License
Copyright (c) 2009, 2010, 2013-2016 by the Brotli Authors.
Decoding compressed font files.

nlohmann-json — MIT License
Copyright (c) 2013-2022 Niels Lohmann.
Reading and writing settings, presets and project files.

libsoxr — LGPL-2.1-or-later
Copyright (c) 2007-2018 robs@users.sourceforge.net.
Sample-rate conversion. Linked dynamically; you may replace it with a compatible build.

FFmpeg — LGPL-2.1-or-later
Copyright (c) the FFmpeg developers.
Decoding compressed audio files (libavformat, libavcodec, libavutil, libswresample). Linked dynamically; the Debian build the program uses may enable parts under GPL-2.0-or-later.

libzip — BSD-3-Clause License
Copyright (C) 1999-2024 Dieter Baron and Thomas Klausner.
Reading and writing project bundles.

zlib — Zlib
Copyright (C) 1995-2024 Jean-loup Gailly and Mark Adler.
Compression inside project bundles and PNG files.

OpenSSL — Apache-2.0
Copyright (c) 1998-2024 The OpenSSL Project Authors.
Secure connections for update checks and downloads.

libcurl — curl License
Copyright (c) 1996-2024, Daniel Stenberg, <daniel@haxx.se>, and many contributors.
Update checks and downloads.

ICU — Unicode License v3
Copyright (c) 2016-2024 Unicode, Inc.
Unicode text rules: trimming, case mapping and counting characters.

oneTBB — Apache-2.0
Copyright (c) 2005-2024 Intel Corporation.
Analysis work spread over the processor's cores.

libxcb — MIT License
Copyright (C) 2001-2006 Bart Massey, Jamey Sharp, and Josh Triplett.
The plug-in editor's window on X11.

xkbcommon — MIT License
Copyright (c) the xkbcommon authors.
Keyboard layouts and key names for the plug-in editor.

ALSA (alsa-lib) — LGPL-2.1-or-later
Copyright (c) by Jaroslav Kysela and the ALSA project.
Audio input and output of the standalone program. Linked dynamically.

{fmt} — MIT License
Copyright (c) 2012 - present, Victor Zverovich and {fmt} contributors.
Text formatting.

Inter (fonts-inter) — SIL Open Font License 1.1
Copyright (c) 2016 The Inter Project Authors.
The interface's proportional typeface.

DejaVu Sans and DejaVu Sans Mono (fonts-dejavu-core) — Bitstream Vera License
Copyright (c) 2003 Bitstream, Inc. All Rights Reserved. DejaVu changes are in the public domain.
The interface's monospaced typeface and the fallback for characters Inter lacks.

Noto Sans CJK (fonts-noto-cjk) — SIL Open Font License 1.1
Copyright (c) 2014-2021 Adobe (http://www.adobe.com/).
Chinese, Japanese and Korean interface text, and the stamped and block labels of the studio instruments.

Symbola (fonts-symbola) — Free-use licence
Copyright (C) 2007-2015 George Douros. Fonts are free for any use; they may be opened, edited, modified, regenerated, packaged and redistributed.
Emoji and symbols that the interface faces lack, drawn in the text colour.

Noto Sans, Noto Serif and their Display faces (fonts-noto-core) — SIL Open Font License 1.1
Copyright 2012 Google Inc. and the Noto Project Authors.
Labels of the studio instruments.

Roboto Condensed (fonts-roboto-unhinted) — Apache-2.0
Copyright 2011 Google Inc.
Condensed labels of the studio instruments.

Lobster (fonts-lobster) — SIL Open Font License 1.1
Copyright (c) 2010 Pablo Impallari.
The script labels of the studio instruments.

DSEG (fonts-dseg) — SIL Open Font License 1.1
Copyright (c) 2017 keshikan.
Segment-display readouts of the studio instruments.

AR PL UKai (fonts-arphic-ukai) — Arphic Public License
Copyright (c) 1999 Arphic Technology Co., Ltd.; (c) 2006-2008 the CJK Unifonts Project.
Brush-style Chinese labels of the studio instruments.
)";

}  // namespace

// The view points at a literal that lives as long as the program, so callers may keep it, and so
// may the entries parsed from it; nothing is copied or freed. "zlib — Zlib" becomes the title
// "zlib" with the licence "Zlib", and the lines below it become the body. A heading whose last
// part holds none of the known licence words, or is over 56 bytes long, would still be listed, but
// without a licence chip. Dashes in the attribution lines have no effect, since only the first
// line of a block is searched for a separator.
std::string_view program_notices() {
    return kProgramNotices;
}

}  // namespace dizirev::kit
