# After a page's title line: when man renders the page as one long page on
# a terminal (continuous rendering), it starts that page as long as it can
# be; the macros cut it to its text at the end. Otherwise groff's tbl finds
# a table's text block at the end of the page grown so far and spaces down
# to it, which shows as a blank line inside the table (groff 1.22).
/^\.TH /a\
.if \\n[cR] .pl 100000v
