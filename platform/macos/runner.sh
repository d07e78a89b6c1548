#!/bin/sh
exec /usr/bin/osascript "$@"
